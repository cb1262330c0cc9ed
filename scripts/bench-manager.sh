#!/usr/bin/env bash
# Times GET /api/status in manager mode with 1000 installed chains generated on disk (median and
# p99) beside the bare cost of the same file reads and status queries in a tight loop, then the
# time from a cold start of the test-settings launcher to its first status listing the library,
# with the tests' publisher on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target manager_status_bench >/dev/null
build-bench/bench/manager_status_bench
