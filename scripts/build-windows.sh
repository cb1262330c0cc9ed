#!/usr/bin/env bash
# Cross-builds Lanvex for Windows x86-64 into build-windows/ with MinGW-w64 (lanvex.exe,
# lanvex-publish.exe, the simulated engines and the unit tests), on libraries built from Debian's
# own sources (scripts/windows-deps.sh, cached), and writes dist/: lanvex-windows-amd64.zip, the
# installer lanvex-setup-VERSION-windows-amd64.exe, BUILDINFO.txt (what made the bytes, to make
# them again) and SHA256SUMS (of every file there).
#   bash scripts/build-windows.sh
# With LANVEX_SIGN_CERT and LANVEX_SIGN_KEY set (absolute paths of a PEM certificate chain and its
# unencrypted PEM key, kept outside the tree), the shipped programs are Authenticode-signed and
# each signature is checked, the installer's and its uninstaller's too; without them nothing is
# signed, and the build says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows

deps=$(bash scripts/windows-deps.sh)
# No Windows file of an earlier build stays in dist/ (the Debian package of the Linux build, made
# there too, stays).
rm -f dist/lanvex-windows-amd64.zip dist/lanvex-setup-*-windows-amd64.exe dist/BUILDINFO.txt dist/SHA256SUMS
echo "== Windows build (libraries from $deps)"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DLANVEX_WINDOWS_DEPS="$deps" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" \
  -DLANVEX_SIGN_CERT="${LANVEX_SIGN_CERT:-}" -DLANVEX_SIGN_KEY="${LANVEX_SIGN_KEY:-}" >/dev/null
cmake --build build-windows -j"${JOBS:-2}"
# The zip: the two programs and the licences of what they link statically, as Debian gives them
# (the build gathers those in build-windows/licences/, which the installer ships too).
# Same commit, same bytes: fixed names and order, every time stamp the commit's, no extra fields.
stage=build-windows/zip
rm -rf "$stage" && mkdir -p "$stage/licences"
cp build-windows/lanvex.exe build-windows/tools/publisher/lanvex-publish.exe "$stage/"
cp build-windows/licences/*.txt "$stage/licences/"
chmod 0755 "$stage"/*.exe "$stage/licences"
chmod 0644 "$stage"/licences/*.txt
commit_time=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$stage" -exec touch -h -d "@$commit_time" {} +
mkdir -p dist
(cd "$stage" && find . -type f | LC_ALL=C sort | sed 's|^\./||' |
  TZ=UTC zip -X -D -q -9 "../../dist/lanvex-windows-amd64.zip" -@)
echo "dist/lanvex-windows-amd64.zip: $(sha256sum dist/lanvex-windows-amd64.zip | cut -d' ' -f1)"
installer=lanvex-setup-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)-windows-amd64.exe
cp "build-windows/$installer" dist/ && echo "dist/$installer: $(sha256sum "dist/$installer" | cut -d' ' -f1)"

# Written last, in this order: what made the files, then the checksums of everything in dist/.
signed=no
if [ -n "${LANVEX_SIGN_CERT:-}" ]; then signed=yes; fi
bash scripts/windows-buildinfo.sh "$deps" "$signed" >dist/BUILDINFO.txt
sums=$(cd dist && find . -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort | xargs -d '\n' sha256sum)
printf '%s\n' "$sums" >dist/SHA256SUMS
echo "dist/SHA256SUMS: $(wc -l <dist/SHA256SUMS) files"
