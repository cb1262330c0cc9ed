#!/usr/bin/env bash
# Builds the Windows target (scripts/build-windows.sh) and tests it under Wine: the unit tests
# through CTest in build-windows/ (Wine is CMake's emulator there), then the end-to-end tests that
# drive the Windows programs from Linux (a packaged chain, the manager against a local HTTPS
# publisher, the native commands). The Linux build in build/ must exist (scripts/test.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --windows
# The build signs with a throwaway certificate, so that signing and its check are tested too; a
# release is signed with the publisher's own (see scripts/build-windows.sh).
signing=$(mktemp -d)
trap 'rm -rf "$signing"' EXIT
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Lanvex test signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
LANVEX_SIGN_CERT=$signing/cert.pem LANVEX_SIGN_KEY=$signing/key.pem bash scripts/build-windows.sh
installer=build-windows/lanvex-setup-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)-windows-amd64.exe
for program in build-windows/lanvex.exe build-windows/tools/publisher/lanvex-publish.exe "$installer"; do
  osslsigncode verify -CAfile "$signing/cert.pem" -in "$program" >/dev/null
  echo "$program: signed, signature verified"
done

echo "== Release files in dist/"
# Every file is listed and matches; BUILDINFO names the commit and every library built in; the
# programs name no folder of this machine (the clone, or the libraries' cache and build folders).
(cd dist && sha256sum -c --quiet SHA256SUMS)
diff <(find dist -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | LC_ALL=C sort) <(sed 's/^[0-9a-f]*  //' dist/SHA256SUMS)
grep -qx "  commit $(git rev-parse HEAD)" dist/BUILDINFO.txt || { echo "BUILDINFO.txt lacks the commit" >&2; exit 1; }
deps=$(bash scripts/windows-deps.sh)
while IFS= read -r library; do
  grep -qxF "  $library" dist/BUILDINFO.txt || { echo "BUILDINFO.txt lacks: $library" >&2; exit 1; }
done <"$deps/VERSIONS"
cache=$(dirname "$deps")
for program in build-windows/lanvex.exe build-windows/tools/publisher/lanvex-publish.exe; do
  paths=$(grep -a -c -F -e "$PWD" -e "$(pwd -P)" -e "$cache" -e "$(realpath "$cache")" "$program" || true)
  [ "$paths" = 0 ] || { echo "$program names a folder of this machine $paths times" >&2; exit 1; }
done
echo "dist/: checksums hold, BUILDINFO.txt complete, no machine's folder in the programs"

jobs=${JOBS:-2}

# One Wine server for the whole run, so that each program starts in a fraction of a second; the
# one that the build's test discovery started ends a few seconds after its last program, and is
# waited for first. Wine's own background programs (services, devices, its desktop) start with
# the first program and then live as long as the server, keeping that program's output open: they
# are started here with their output nowhere, so that no test's output stays open after it.
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/wine-prefix}
# A prefix not made yet (a build that discovered no test) is made first, as every program's is.
[ -d "$WINEPREFIX" ] || bash scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true; rm -rf "$signing"' EXIT
bash scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1

# A test that fails is run once more before the run fails: once in a few hundred starts Wine ends a
# program before its first line of output (seen as a failure in 0.04 s with nothing printed), which
# says nothing about the program. CTest names every test that needed the second run.
echo "== Windows unit tests under Wine"
(cd build-windows && ctest --output-on-failure -j"$jobs" --repeat until-pass:2)

echo "== Windows programs end to end under Wine"
cmake --build build --target wine_e2e_tests -j"$jobs" >/dev/null
build/tests/windows/wine_e2e_tests
