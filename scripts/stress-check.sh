#!/usr/bin/env bash
# Runs the README's test command while every core of this machine is kept busy, as a developer's
# machine running CI beside other work may be: one stress-ng worker per core, started here and
# stopped here by its process id. Prints how long the tests took and how many cores were kept
# busy. Not part of CI: it takes as long as the test command, and longer.
#   bash scripts/stress-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# stress-ng is this script's alone, so it is installed here and not by the set-up of the tests.
if ! command -v stress-ng >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends stress-ng ||
    { $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends stress-ng; }
fi

cores=$(nproc)
# Its own process group, so that the workers it forks go with it.
setsid stress-ng --cpu "$cores" --cpu-method all --timeout 0 --quiet &
stress=$!
trap 'kill -TERM -- "-$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true' EXIT

started=$(date +%s)
status=0
bash scripts/test.sh || status=$?
took=$(( $(date +%s) - started ))
printf 'stress-check: the test command %s in %dm%02ds with %d of %d cores kept busy by stress-ng\n' \
  "$([ "$status" -eq 0 ] && echo passed || echo "failed (status $status)")" $((took / 60)) $((took % 60)) "$cores" "$cores"
exit "$status"
