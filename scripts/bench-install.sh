#!/usr/bin/env bash
# Installs a 512 MiB package (random content) from a local HTTPS publisher with the launcher's
# installer and prints its time and peak memory beside curl + sha256sum + tar of the same package
# from the same publisher in the same run. Needs about 2 GiB of free space in the temporary
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target package_install_bench >/dev/null
build-bench/bench/package_install_bench
