#!/usr/bin/env bash
# Lays out the manager demo's publisher files from an existing build: three demo chains packed
# with the simulated engines and a catalogue signed for them, in DIR/pow/catalog/v1/ (catalog.json
# and packages/), as the publisher serves them under https://HOST/. Builds nothing.
# Usage: bash scripts/assemble-demo-catalog.sh DIR BUILD_DIR KEYFILE
# BUILD_DIR holds the lanvex-publish and lanvex-sim-engine targets, and its CMake cache names the
# publisher's host and the catalogue's public key, so the catalogue is checked against the very
# settings its launcher was built with. KEYFILE is the private key from `lanvex-publish keygen`.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 DIR BUILD_DIR KEYFILE" >&2
  exit 2
fi
dir=$1
build=$2
key_file=$3
publish=$build/tools/publisher/lanvex-publish
engine=$build/tools/sim-engines/lanvex-sim-engine

fail() {
  echo "assemble-demo-catalog: $*" >&2
  exit 1
}

for file in "$publish" "$engine"; do
  [ -x "$file" ] || fail "$file is missing; build the lanvex-publish and lanvex-sim-engine targets first"
done
[ -f "$key_file" ] || fail "$key_file is missing; make it with lanvex-publish keygen"
cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
host=$(cache_value LANVEX_PUBLISHER_HOST)
public_key=$(cache_value LANVEX_CATALOG_KEY)
[ -n "$host" ] && [ -n "$public_key" ] || fail "$build/CMakeCache.txt names no publisher host or catalogue key"

# ticker|name|colour|peer-to-peer port|platform|description. The last chain is published for
# Windows only, so a Linux launcher shows it in the library as unavailable.
chains=(
  "EMBR|Ember Demo Chain|#e8590c|28180|linux-amd64|A simulated proof-of-work chain for the manager demo: its node finds peers and synchronises in about 30 s, then its wallet can be created and mine solo on one thread."
  "TIDE|Tide Demo Chain|#1c7ed6|28280|linux-amd64|A second simulated chain with its own engines, data and peer port. Install it beside the first and switch between the two from the library."
  "MOSS|Moss Demo Chain|#2f9e44|28380|windows-amd64|Published for Windows only: on this machine the library lists it as unavailable and offers no install."
)

mkdir -p "$dir/pow/catalog"
# Everything is made in a scratch folder beside its destination and moved into place at the end,
# so a failure leaves the previous catalogue and packages as they were.
work=$(mktemp -d "$dir/pow/catalog/.assemble-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/v1/packages"

cat >"$work/LICENSE" <<'EOF'
Lanvex demo chains

The engines in this package are Lanvex's simulated node and wallet engines. They take part in no
real network, mine no real coins and are published only to show how the launcher installs a chain.
They may be copied and redistributed freely, without any warranty.
EOF

chain_json=""
index=0
for entry in "${chains[@]}"; do
  IFS='|' read -r ticker name color port platform description <<<"$entry"
  index=$((index + 1))
  lower=$(tr 'A-Z' 'a-z' <<<"$ticker")
  tree=$work/trees/$lower
  mkdir -p "$tree/bin"
  # Windows looks for the engines by their .exe names; the files stay the simulated engine, since
  # no launcher on this machine will run them.
  suffix=""
  case "$platform" in windows-*) suffix=.exe ;; esac
  cp "$engine" "$tree/bin/simnoded$suffix"
  cp "$engine" "$tree/bin/simwalletd$suffix"
  cp "$work/LICENSE" "$tree/LICENSE"
  cat >"$tree/chain-desktop.json" <<EOF
{
  "schemaVersion": 1,
  "chainName": "$name",
  "ticker": "$ticker",
  "daemonExecutable": "simnoded",
  "walletExecutable": "simwalletd",
  "p2pPort": $port,
  "seedNodes": ["seed1.$lower.lanvex.example:$port", "seed2.$lower.lanvex.example:$port"],
  "decimalPlaces": 12
}
EOF
  package=$lower-$platform.tar.gz
  "$publish" pack "$tree" "$work/v1/packages/$package"
  # Only a package for this machine can be checked as this machine's launcher will take it.
  if [ "$platform" = linux-amd64 ]; then
    "$publish" lint "$work/v1/packages/$package" --ticker "$ticker" --name "$name" >/dev/null
  fi
  chain_json+="${chain_json:+,}
    {
      \"id\": \"$(printf '4c5644454d4f%04x' "$index")\",
      \"name\": \"$name\",
      \"ticker\": \"$ticker\",
      \"color\": \"$color\",
      \"description\": \"$description\",
      \"status\": \"live\",
      \"mobileWalletUrl\": \"https://$host/pow/$lower/mine/\",
      \"packages\": {\"$platform\": {\"url\": \"https://$host/pow/catalog/v1/packages/$package\"}}
    }"
done

# The launcher refuses a catalogue older than the one it accepted last, so each run's version is
# the current time, or one more than the catalogue it replaces should the clock have gone back.
version=$(date +%s)
last_version=0
if [ -f "$dir/pow/catalog/v1/catalog.json" ]; then
  last_version=$("$publish" verify --key "$public_key" --host "$host" "$dir/pow/catalog/v1/catalog.json" 2>/dev/null |
    sed -n '1s/^version \([0-9]*\),.*/\1/p' || true)
fi
[ "$version" -gt "${last_version:-0}" ] || version=$((last_version + 1))
cat >"$work/payload.json" <<EOF
{
  "schemaVersion": 1,
  "version": $version,
  "generatedAt": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "chains": [$chain_json
  ]
}
EOF

"$publish" sign --key "$key_file" --host "$host" --packages "$work/v1/packages" "$work/payload.json" >"$work/v1/catalog.json"
"$publish" verify --key "$public_key" --host "$host" "$work/v1/catalog.json"

rm -rf "$dir/pow/catalog/v1.old"
[ ! -e "$dir/pow/catalog/v1" ] || mv "$dir/pow/catalog/v1" "$dir/pow/catalog/v1.old"
mv "$work/v1" "$dir/pow/catalog/v1"
rm -rf "$dir/pow/catalog/v1.old"
