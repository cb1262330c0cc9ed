#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build and test Lanvex.
# --bench, --browser and --demo add what the benchmarks, the browser tests and the manager demo need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libboost1.81-dev libboost-json1.81-dev
  libcurl4-openssl-dev libssl-dev libarchive-dev libre2-dev
  # libarchive's static archive links against these (what its pkg-config file lists as private)
  nettle-dev libacl1-dev liblzma-dev libzstd-dev liblz4-dev libbz2-dev zlib1g-dev libxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64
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
    *) echo "usage: $0 [--bench] [--browser] [--demo]" >&2; exit 2 ;;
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
