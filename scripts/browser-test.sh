#!/usr/bin/env bash
# Runs the dashboard page's browser tests in headless Debian Chromium against the launchers, the
# simulated engine and the publishing tool of an existing build:
# bash scripts/browser-test.sh [BUILD_DIR] (default build).
# The manager's tests run a TLS publisher on the test launcher's compiled-in loopback port, so
# they must not run beside the launcher's own manager tests (ctest), which use that port too.
# Installs what is missing first; never downloads a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${1:-build}")
for program in "$build_dir/lanvex" "$build_dir/tests/manager/lanvex-test" \
  "$build_dir/tools/sim-engines/lanvex-sim-engine" "$build_dir/tools/publisher/lanvex-publish"; do
  if [ ! -x "$program" ]; then
    echo "missing $program: build the lanvex, lanvex-test, lanvex-sim-engine and lanvex-publish targets in $build_dir first" >&2
    exit 2
  fi
done

bash scripts/setup.sh --browser
cd tests/browser
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
# One file at a time: the manager's files share the test publisher's port, and one launcher at a
# time keeps the timings meaningful. Node 18 (Debian 12's) runs the files of one `node --test` side
# by side and has no flag against it, so there each file gets a run of its own.
status=0
if [ "$(node -p 'Number(process.versions.node.split(".")[0])')" -ge 20 ]; then
  LANVEX_BUILD_DIR="$build_dir" node --test --test-concurrency=1 --test-reporter=spec || status=$?
else
  for file in *.test.js; do
    LANVEX_BUILD_DIR="$build_dir" node --test --test-reporter=spec "$file" || status=1
  done
fi
echo "screenshots: $build_dir/screenshots"
exit "$status"
