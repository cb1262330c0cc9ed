#!/usr/bin/env bash
# Fails when a file of the launcher includes a header of a folder above its own. The folders, from
# the bottom up: each may use those before it in this list, never one after it, tests included.
#   bash scripts/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/../desktop"
layers=(util platform rpc http wallet node notice chain catalog install instance manager launcher)

rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}

status=0
for folder in */; do
  folder=${folder%/}
  [ "$folder" = ui ] && continue
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "desktop/$folder is in no layer: add it to the list in $0" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line used; do
    if [ "$(rank "$used")" -gt "$own" ]; then
      echo "desktop/$file:$line: $folder/ includes $used/, a folder above it" >&2
      status=1
    fi
  done < <(grep -noE '^#include "[a-z_]+/' "$folder"/*.h "$folder"/*.cpp | sed -E 's|#include "([a-z_]+)/$|\1|')
done
[ "$status" -eq 0 ] && echo "layers: no folder includes one above it"
exit "$status"
