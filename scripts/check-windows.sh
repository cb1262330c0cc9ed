#!/usr/bin/env bash
# Compiles the Windows-only sources, and the platform layer's portable ones that the Windows build
# also uses, with the MinGW cross compiler in syntax-only mode. The libraries are not available for
# MinGW here, so this proves the code compiles, not that it links or runs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The win32 thread model of MinGW's libstdc++ lacks std::thread and std::mutex; the posix one has them.
compiler=""
for candidate in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++; do
  if command -v "$candidate" >/dev/null &&
     printf '#include <mutex>\n#include <thread>\nstd::mutex m; std::thread t;\n' |
       "$candidate" -std=c++20 -fsyntax-only -x c++ - 2>/dev/null; then
    compiler="$candidate"
    break
  fi
done
if [ -z "$compiler" ]; then
  echo "check-windows: no MinGW C++ compiler with std::thread (install g++-mingw-w64-x86-64)" >&2
  exit 1
fi

mapfile -t sources < <(
  find desktop -name '*_windows.cpp'
  find desktop/platform -maxdepth 1 -name '*.cpp' ! -name '*_posix.cpp' ! -name '*_windows.cpp' ! -name '*_test.cpp'
)
mapfile -t sources < <(printf '%s\n' "${sources[@]}" | sort -u)

failed=0
for source in "${sources[@]}"; do
  if ! "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I desktop "$source"; then
    echo "check-windows: $source does not compile for Windows" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then exit 1; fi
echo "check-windows: ${#sources[@]} files compile for Windows with $compiler"
