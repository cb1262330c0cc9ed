#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and test Lanvex.
# --bench, --browser, --demo, --deb and --windows add what the benchmarks, the browser tests, the
# manager demo, the Debian package and the Windows build with its tests under Wine need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libboost1.81-dev libboost-json1.81-dev
  libcurl4-openssl-dev libssl-dev libarchive-dev libre2-dev libqrencode-dev
  # libarchive's static archive links against these (what its pkg-config file lists as private)
  nettle-dev libacl1-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev zlib1g-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  curl
)
browser=""
for extra in "$@"; do
  case "$extra" in
    --bench) packages+=(wrk nginx-light) ;;
    # The manager's browser tests make their publisher's certificates with the openssl command.
    --browser) packages+=(chromium openssl); browser=1 ;;
    # The manager demo's publisher: nginx serves it over TLS with a certificate made by openssl.
    --demo) packages+=(nginx-light openssl) ;;
    # CPack's Debian package: dpkg-shlibdeps computes its dependencies from the programs, which
    # CPack picks out with file; lintian and desktop-file-validate check what it made.
    --deb) packages+=(dpkg-dev file lintian desktop-file-utils) ;;
    # The cross compiler, Debian's MinGW zlib, what fetches and unpacks Debian's source packages
    # for the other libraries (RE2's Unicode tables are made from unicode-data, as Debian makes
    # them), Wine to run the tests, zip for the release archive, and osslsigncode with openssl to
    # sign the programs (the tests sign with a certificate of their own). rsvg-convert draws the
    # program's icon from its SVG at each size and icotool packs those into lanvex.ico; makensis
    # makes the installer.
    --windows) packages+=(g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev xz-utils perl python3 unicode-data
                          wine wine64 zip osslsigncode openssl librsvg2-bin icoutils nsis) ;;
    *) echo "usage: $0 [--bench] [--browser] [--demo] [--deb] [--windows]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser tests also need node and npm; those may come from elsewhere (a nodejs package that
# bundles npm), so only a missing command is installed from Debian.
if [ -n "$browser" ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
