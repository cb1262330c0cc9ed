#!/usr/bin/env bash
# The packaged-chain demo (bash scripts/demo.sh --chain): installs what is missing, builds the
# launcher and the simulated engines, lays out a demo chain in build/demo-chain and starts it; its
# data stays in build/demo-data from one run to the next. Ctrl-C stops the chain and the launcher.
# Settings: LANVEX_SIM_TIME_SCALE (1: a fresh node synchronises in about 30 s), LANVEX_P2P_PORT,
# LANVEX_NO_BROWSER=1 (log the dashboard address instead of opening it), JOBS (build jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${JOBS:-2}" --target lanvex lanvex-sim-engine
bash scripts/assemble-demo-chain.sh build/demo-chain build

export LANVEX_DATA_DIR="$root/build/demo-data"
export LANVEX_SIM_TIME_SCALE="${LANVEX_SIM_TIME_SCALE:-1}"

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The demo chain's peer-to-peer port is 28080; when something already holds it, such as another
# demo, the node binds the next free port instead of refusing to start.
if [ -z "${LANVEX_P2P_PORT:-}" ] && port_answers 28080; then
  for port in $(seq 28081 28179); do
    if ! port_answers "$port"; then
      export LANVEX_P2P_PORT=$port
      break
    fi
  done
fi

# Without a display no browser can open; the launcher then logs the dashboard address.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export LANVEX_NO_BROWSER=1
fi

echo "Starting the Lanvex Demo Chain (data in build/demo-data${LANVEX_P2P_PORT:+, peer port $LANVEX_P2P_PORT}); press Ctrl-C to stop." >&2
exec build/demo-chain/lanvex "$@"
