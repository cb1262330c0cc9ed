#!/usr/bin/env bash
# Lays out a packaged demo chain from an existing build: a copy of the launcher with a
# chain-desktop.json beside it and the simulated engines in bin/. Builds nothing.
# Usage: bash scripts/assemble-demo-chain.sh DIR [BUILD_DIR]   (BUILD_DIR defaults to build)
# Run the result with DIR/lanvex; LANVEX_SIM_TIME_SCALE sets how fast the simulated chain runs.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DIR [BUILD_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
build=${2:-$root/build}
launcher=$build/lanvex
engine=$build/tools/sim-engines/lanvex-sim-engine

for file in "$launcher" "$engine"; do
  if [ ! -x "$file" ]; then
    echo "assemble-demo-chain: $file is missing; build the lanvex and lanvex-sim-engine targets first" >&2
    exit 1
  fi
done

# The launcher refuses engines and a chain definition that are links, so every file is a copy.
# Each is written under a temporary name and renamed, so a launcher already running from DIR
# keeps its own files and a rerun never leaves a half-written one.
install_copy() {
  local source=$1 target=$2 mode=$3
  local temporary
  temporary=$(mktemp "$(dirname "$target")/.lanvex-XXXXXX")
  cp "$source" "$temporary"
  chmod "$mode" "$temporary"
  mv -f "$temporary" "$target"
}

mkdir -p "$dir/bin"
chmod 0700 "$dir/bin"
install_copy "$launcher" "$dir/lanvex" 0755
install_copy "$engine" "$dir/bin/simnoded" 0700
install_copy "$engine" "$dir/bin/simwalletd" 0700

manifest=$(mktemp "$dir/.lanvex-XXXXXX")
cat >"$manifest" <<'EOF'
{
  "schemaVersion": 1,
  "chainName": "Lanvex Demo Chain",
  "ticker": "LVXD",
  "daemonExecutable": "simnoded",
  "walletExecutable": "simwalletd",
  "p2pPort": 28080,
  "seedNodes": ["seed1.lanvex.example:28080", "seed2.lanvex.example:28080"],
  "decimalPlaces": 12
}
EOF
chmod 0644 "$manifest"
mv -f "$manifest" "$dir/chain-desktop.json"
