#!/usr/bin/env bash
# Times the verification and validation of a signed 1000-chain catalogue (about 1 MiB of payload)
# beside the bare Ed25519 check of the same bytes, and prints both medians and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target catalog_verify_bench >/dev/null
build-bench/bench/catalog_verify_bench
