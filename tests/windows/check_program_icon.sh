#!/usr/bin/env bash
# Requires that each Windows program given carries the icon the build made, whole, as its first
# icon group, named LANVEX: Explorer shows a program's first group, and the tray icon loads it by
# that name. The images of ICON.ico follow its directory, in the order windres numbers them.
#   bash check_program_icon.sh ICON.ico PROGRAM.exe...
set -euo pipefail
icon=$1
shift
count=$(od -An -tu2 -j4 -N2 "$icon" | tr -d ' ')
expected=$(tail -c +$((6 + 16 * count + 1)) "$icon" | sha256sum)
failed=0
for program in "$@"; do
  first_group=$(wrestool -l "$program" | grep -m1 -- '--type=14' || true)
  if [[ "$first_group" != *"--name='LANVEX'"* ]]; then
    echo "$program: its first icon group is not LANVEX: ${first_group:-none}" >&2
    failed=1
  fi
  actual=$(for id in $(seq 1 "$count"); do wrestool -x --raw --type=3 --name="$id" "$program"; done | sha256sum)
  if [ "$actual" != "$expected" ]; then
    echo "$program: its icon images are not those of $icon" >&2
    failed=1
  else
    echo "$(basename "$program"): the $count images of $(basename "$icon")"
  fi
done
exit "$failed"
