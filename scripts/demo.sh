#!/usr/bin/env bash
# The README's first command. Without arguments: the universal manager on a local demo publisher
# (scripts/demo-manager.sh). With --chain: one packaged demo chain (scripts/demo-chain.sh).
# Arguments after these go to the launcher.
set -euo pipefail
here=$(dirname "$0")
if [ "${1:-}" = "--chain" ]; then
  shift
  exec bash "$here/demo-chain.sh" "$@"
fi
exec bash "$here/demo-manager.sh" "$@"
