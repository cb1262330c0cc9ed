#!/usr/bin/env bash
# Builds the Debian package dist/lanvex_VERSION_amd64.deb with CPack from a release build, checks
# what it holds, runs its programs as installed, and lets lintian judge it: any error fails.
#   bash scripts/package-deb.sh [BUILD_DIR]
# Without BUILD_DIR it configures and builds its own release build in build-pkg/, with the
# publisher settings LANVEX_PUBLISHER_HOST and LANVEX_CATALOG_KEY from the environment (the
# build's defaults when unset). With BUILD_DIR it packages that existing release build as it is
# configured (scripts/test.sh passes build/), which must not carry demo or test settings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --deb

cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

if [ $# -gt 1 ]; then
  echo "usage: bash scripts/package-deb.sh [BUILD_DIR]" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  build=build-pkg
  # The install step need not build the tests and tools first: only what is installed is built.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DLANVEX_PUBLISHER_HOST="${LANVEX_PUBLISHER_HOST:-lanvex.example}" \
    -DLANVEX_CATALOG_KEY="${LANVEX_CATALOG_KEY:-}" \
    -DLANVEX_PUBLISHER_CONNECT_TO= -DLANVEX_PUBLISHER_CA_FILE= >/dev/null
else
  build=${1%/}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "$build is not a configured build folder" >&2
    exit 1
  fi
fi
# What users install must be the optimised launcher that talks to the real publisher only.
if [ "$(cache_value "$build" CMAKE_BUILD_TYPE)" != Release ]; then
  echo "$build is not a release build" >&2
  exit 1
fi
for setting in LANVEX_PUBLISHER_CONNECT_TO LANVEX_PUBLISHER_CA_FILE LANVEX_SANITIZE LANVEX_FUZZ; do
  case "$(cache_value "$build" "$setting")" in
    "" | OFF) ;;
    *) echo "$build is configured with $setting (demo and test builds are not packaged)" >&2; exit 1 ;;
  esac
done
version=$(cache_value "$build" CMAKE_PROJECT_VERSION)
changelog_version=$(sed -n '1s/^lanvex (\([^)]*\)).*/\1/p' packaging/changelog)
if [ "$changelog_version" != "$version" ]; then
  echo "packaging/changelog starts at version '$changelog_version', the project is at $version: add its entry" >&2
  exit 1
fi
echo "packaging $build: lanvex $version for the publisher $(cache_value "$build" LANVEX_PUBLISHER_HOST)"

cmake --build "$build" -j"${JOBS:-2}" --target lanvex lanvex-publish lanvex_packaging_documents
# The package's time stamps are the commit's, so the same commit packs the same files.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH
# The package reaches dist/ only once every check below has passed.
deb_name=lanvex_${version}_amd64.deb
deb=$build/$deb_name
rm -f "$deb" "dist/$deb_name"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }

# Exactly the two programs and their desktop files: nothing of the tests, engines or benchmarks.
expected="./usr/bin/lanvex
./usr/bin/lanvex-publish
./usr/share/applications/lanvex.desktop
./usr/share/doc/lanvex/changelog.gz
./usr/share/doc/lanvex/copyright
./usr/share/icons/hicolor/scalable/apps/lanvex.svg
./usr/share/man/man1/lanvex-publish.1.gz
./usr/share/man/man1/lanvex.1.gz"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [ "$files" != "$expected" ]; then
  echo "$deb holds other files than expected:" >&2
  diff <(echo "$expected") <(echo "$files") >&2 || true
  exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libcurl4 libssl3 libqrencode4; do
  if ! grep -qE "(^|, )$library( |,|$)" <<<"$depends"; then
    echo "the package's dependencies were not computed from its programs (no $library): '$depends'" >&2
    exit 1
  fi
done

# The programs answer as installed, and their manual pages cover every option their help lists.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
answer=$("$root/usr/bin/lanvex" --version)
if [ "$answer" != "lanvex $version linux-amd64" ]; then
  echo "the packaged lanvex --version answers '$answer'" >&2
  exit 1
fi
for program in lanvex lanvex-publish; do
  page=$(zcat "$root/usr/share/man/man1/$program.1.gz" | sed 's/\\//g')
  # Options, environment variables, and the publisher's commands ("  sign --key ...").
  help=$("$root/usr/bin/$program" --help)
  words=$( (grep -oE -- '--[a-z][a-z-]*|LANVEX_[A-Z0-9_]+' <<<"$help"
            sed -nE 's/^  ([a-z]+) (--|[A-Z]).*/\1/p' <<<"$help") | sort -u)
  for word in $words; do
    if ! grep -qF -- "$word" <<<"$page"; then
      echo "the manual page of $program does not mention '$word' from its --help" >&2
      exit 1
    fi
  done
done
desktop-file-validate --no-hints "$root/usr/share/applications/lanvex.desktop"

echo "lintian $deb"
lintian_status=0
lintian --fail-on error "$deb" || lintian_status=$?
if [ "$lintian_status" -ne 0 ]; then
  echo "lintian found errors in $deb (status $lintian_status)" >&2
  exit 1
fi

mkdir -p dist
mv "$deb" "dist/$deb_name"
deb=dist/$deb_name
echo "$deb ($(stat -c %s "$deb") bytes): sha256 $(sha256sum "$deb" | cut -d' ' -f1)"
