#!/usr/bin/env bash
# Requires that each Windows program given imports system DLLs only, as read from its import
# table: a statically linked program that names any other DLL would not start on a plain Windows.
#   bash check_imports.sh PROGRAM.exe...
set -euo pipefail
system_dlls=" advapi32.dll bcrypt.dll crypt32.dll gdi32.dll kernel32.dll msvcrt.dll mswsock.dll ole32.dll shell32.dll user32.dll ws2_32.dll "
failed=0
for program in "$@"; do
  mapfile -t imports < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  echo "$(basename "$program") imports: ${imports[*]}"
  if [ ${#imports[@]} -eq 0 ]; then
    echo "$program: no import table found" >&2
    failed=1
  fi
  for dll in "${imports[@]}"; do
    if [[ "$system_dlls" != *" $dll "* ]]; then
      echo "$program imports $dll, which is not a Windows system DLL" >&2
      failed=1
    fi
  done
done
exit "$failed"
