#!/usr/bin/env bash
# Runs a Windows program under Wine the way the Windows build and its tests do: a prefix of the
# project's own (made on first use, in about 10 s, by one caller while the others wait), no Wine
# debug chatter, no offer to install Mono or Gecko, which nothing here needs, and Wine's null
# display driver, so that windows exist without an X server: the launcher hears of the end of the
# session through a hidden window. CMake's cross-compiling emulator for build-windows/.
#   bash scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
# Settings: WINEPREFIX (default ${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/wine-prefix).
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/wine-prefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
ready=$WINEPREFIX/.lanvex-null-display
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 8>"$WINEPREFIX.lock"
  flock 8
  [ -e "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
  if [ ! -e "$ready" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    # The server that made the prefix started its desktop with the default driver, under which no
    # window can be made; programs get the null driver once that server has gone.
    wineserver -w
    touch "$ready"
  fi
  exec 8>&-
fi
exec wine "$@"
