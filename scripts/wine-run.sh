#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows build and its tests do: a prefix of the
# project's own (made on first use, in about 10 s, by one caller while the others wait), no Wine
# debug chatter, and no offer to install Mono or Gecko, which nothing here needs. CMake's
# cross-compiling emulator for build-windows/.
#   bash scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# Settings: WINEPREFIX (default ${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/wine-prefix).
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -e "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 8>"$WINEPREFIX.lock"
  flock 8
  [ -e "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
  exec 8>&-
fi
exec wine "$@"
