#!/usr/bin/env bash
# Runs the dashboard page's browser tests in headless Debian Chromium against the launcher and
# the simulated engine of an existing build: bash scripts/browser-test.sh [BUILD_DIR] (default build).
# Installs what is missing first; never downloads a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build}")
for program in "$build_dir/lanvex" "$build_dir/tools/sim-engines/lanvex-sim-engine"; do
  if [ ! -x "$program" ]; then
    echo "missing $program: build the lanvex and lanvex-sim-engine targets in $build_dir first" >&2
    exit 2
  fi
done

bash scripts/setup.sh --browser
cd tests/browser
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
# One launcher at a time keeps the timings meaningful; older node runs files one by one anyway.
concurrency=()
[ "$(node -p 'Number(process.versions.node.split(".")[0])')" -ge 20 ] && concurrency=(--test-concurrency=1)
LANVEX_BUILD_DIR="$build_dir" node --test "${concurrency[@]}" --test-reporter=spec
echo "screenshots: $build_dir/screenshots"
