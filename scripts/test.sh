#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, its Debian package
# (checked by lintian), the same tests under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${JOBS:-2}
echo "== release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== Debian package"
# Packs the release build just tested, so nothing is compiled again.
bash scripts/package-deb.sh build

echo "== dashboard page in headless Chromium"
bash scripts/browser-test.sh build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLANVEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs")

echo "== Windows build, its tests under Wine"
bash scripts/test-windows.sh
