#!/usr/bin/env bash
# Times the wallet's first history page, its CSV export and a payment preview through the real
# launcher, with 10 000 transfers in the simulated wallet, beside the engine's own get_transfers
# and transfer calls alone (goals: at most 1.2x and 1.1x).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target wallet_history_bench lanvex lanvex-sim-engine >/dev/null
build-bench/bench/wallet_history_bench
