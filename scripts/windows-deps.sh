#!/usr/bin/env bash
# Builds the Windows (x86-64, MinGW-w64) static libraries that Lanvex links, from Debian 12's own
# source packages, once, into a cache outside the clone; prints the prefix that holds them.
#   bash scripts/windows-deps.sh            -> /root/.cache/lanvex/windows-deps/<key>
#
# The sources are those of the Linux build's own packages (OpenSSL, libcurl, libarchive, RE2,
# libqrencode, GoogleTest), fetched by `apt-get source` through a private apt configuration: a
# deb-src copy of this machine's Debian sources in a temporary folder, so the machine's apt
# settings stay as they are, while apt still checks every download against the signed archive.
# Where the archive no longer holds the source of the installed version, the newest one it does
# hold is built, and the prefix's VERSIONS file says which (and when a package's upstream tarball
# was built without its Debian part, which only packages whose Debian changes are not built here
# allow). zlib is Debian's libz-mingw-w64-dev; Boost's headers are the Linux
# libboost1.81-dev headers, with the one compiled part the launcher uses (Boost.JSON) built here.
#
# The key is made of the installed Linux versions, the toolchain's package versions, the toolchain
# file and this script, so a change in any of them builds anew; a finished prefix is never
# changed. On the build machine this takes about 10 minutes on two cores.
# Settings: LANVEX_WINDOWS_DEPS_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/windows-deps).
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD
toolchain=$source_tree/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=${JOBS:-$(nproc)}

# source package -> the Linux binary package whose installed version it should match
declare -A linux_package=(
  [openssl]=libssl-dev
  [curl]=libcurl4-openssl-dev
  [libarchive]=libarchive-dev
  [re2]=libre2-dev
  [qrencode]=libqrencode-dev
  [googletest]=libgtest-dev
)
sources=(openssl curl libarchive re2 qrencode googletest)

wanted=()
for source in "${sources[@]}"; do
  version=$(dpkg-query -W -f='${source:Version}' "${linux_package[$source]}" 2>/dev/null) || {
    echo "windows-deps: ${linux_package[$source]} is not installed (run scripts/setup.sh)" >&2
    exit 1
  }
  wanted+=("$source=$version")
done
boost_version=$(dpkg-query -W -f='${Version}' libboost1.81-dev)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
unicode_version=$(dpkg-query -W -f='${Version}' unicode-data)
# The toolchain's Debian packages: a security update of any of them changes the libraries' bytes
# while the compiler's own version text stays "12-posix".
toolchain_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)
toolchain_versions=()
for package in "${toolchain_packages[@]}"; do
  toolchain_versions+=("$package $(dpkg-query -W -f='${Version}' "$package")")
done

cache=${LANVEX_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lanvex/windows-deps}
key=$({
  printf '%s\n' "${wanted[@]}" "boost=$boost_version" "zlib=$zlib_version" "unicode-data=$unicode_version" "${toolchain_versions[@]}"
  cat "$toolchain" "$0"
} | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -e "$prefix/VERSIONS" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -e "$prefix/VERSIONS" ]; then  # another run finished it while this one waited
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d "$cache/.build-XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
log=$work/build.log
say() { echo "windows-deps: $*" >&2; }
run() { "$@" >>"$log" 2>&1 || { say "failed: $*"; tail -40 "$log" >&2; exit 1; }; }

# A private apt: this machine's Debian sources as deb-src, its own lists and cache.
apt_root=$work/apt
mkdir -p "$apt_root/sources.list.d" "$apt_root/lists/partial" "$apt_root/cache/archives/partial"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$file"
done >"$apt_root/sources.list.d/lanvex.list"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && sed 's/^Types:.*$/Types: deb-src/' "$file"
done >"$apt_root/sources.list.d/lanvex.sources"
cat >"$apt_root/apt.conf" <<CONF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt_root/sources.list.d";
Dir::State::Lists "$apt_root/lists";
Dir::Cache "$apt_root/cache";
APT::Sandbox::User "root";
CONF
private_apt() { APT_CONFIG=$apt_root/apt.conf "$@"; }
say "reading the archive's source lists"
run private_apt apt-get update

# Source packages whose Debian part changes only what is not built here, so that their upstream
# tarball alone makes the same library: qrencode's patches touch its command-line tool and its
# configure output. Some mirrors serve such a package's upstream tarball but not its Debian part.
declare -A upstream_part_suffices=([qrencode]=1)

# Unpacks the upstream tarball that apt fetched (and checked against the signed index) of a
# source package whose Debian part it could not fetch, with the copyright file that the
# installed Linux package of that same version carries as the Debian part's own.
unpack_upstream_part() {
  local name=$1 tarballs
  tarballs=("$work/download"/*.orig.tar.*)
  [ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || return 1
  mkdir -p "$work/src/$name/debian"
  tar -xf "${tarballs[0]}" -C "$work/src/$name" --strip-components=1 >>"$log" 2>&1 || return 1
  cp "/usr/share/doc/${linux_package[$name]}/copyright" "$work/src/$name/debian/copyright"
}

# Fetches and unpacks one source package into $work/src/<name>, trying the installed version
# first, then the archive's other versions, newest first. Prints the version it took and what of
# the source package was built.
mkdir -p "$work/src" "$work/download"
fetch_source() {
  local name=$1 preferred=$2 version candidates
  candidates=$( {
    echo "$preferred"
    private_apt apt-cache showsrc "$name" | sed -n 's/^Version: //p' |
      sort -u | while read -r v; do printf '%s\n' "$v"; done |
      sort -r -V
  } | awk '!seen[$0]++')
  for version in $candidates; do
    rm -rf "$work/download"/*
    if (cd "$work/download" && private_apt apt-get source -q --download-only "$name=$version") >>"$log" 2>&1; then
      (cd "$work/download" && dpkg-source --no-check -x ./*.dsc "$work/src/$name") >>"$log" 2>&1 ||
        { say "could not unpack $name $version"; exit 1; }
      echo "$version (Debian source package)"
      return 0
    fi
    if [ -n "${upstream_part_suffices[$name]:-}" ] && [ "$version" = "$preferred" ] && unpack_upstream_part "$name"; then
      say "the archive lacks the Debian part of $name $version: its upstream tarball alone is built"
      echo "$version (the upstream tarball of the Debian source package; its Debian part was not in the archive)"
      return 0
    fi
    say "$name $version is not in the archive; trying an older or newer one"
  done
  say "no source of $name could be fetched"
  exit 1
}

staging=$work/prefix
mkdir -p "$staging/include" "$staging/lib"
versions=()
for entry in "${wanted[@]}"; do
  name=${entry%%=*}
  version=$(fetch_source "$name" "${entry#*=}")
  versions+=("$name $version")
  say "fetched $name $version"
done

# The build folder's name is random; file names that the libraries keep (in assertion and log
# texts) are written as if it were a fixed one, so that the programs' bytes do not depend on it.
fixed_paths="-ffile-prefix-map=$work=/lanvex-windows-deps"

cmake_build() {
  local name=$1
  shift
  run cmake -S "$work/src/$name" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$fixed_paths" -DCMAKE_CXX_FLAGS="$fixed_paths" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DLANVEX_WINDOWS_DEPS="$staging" \
    -DCMAKE_INSTALL_PREFIX="$staging" -DBUILD_SHARED_LIBS=OFF "$@"
  run cmake --build "$work/build-$name" -j"$jobs"
  run cmake --install "$work/build-$name"
}

say "building OpenSSL (libcrypto and libssl)"
# libcurl has OpenSSL read its configuration file at start, from the directory compiled in: it
# must be one that only administrators can change (upstream's own Windows default), never a
# path that any user could create on the current drive, as one derived from this prefix would be.
# The prefix compiled in is a fixed text too, so the programs' bytes do not depend on this folder.
# Its version text names the day it was built: the day of its Debian release, not of this build.
# It also quotes its compiler flags, so no folder name may be among them; it builds in its own
# source folder and names its files relative to it, so it needs no file-name mapping.
(cd "$work/src/openssl" &&
  export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -STimestamp) &&
  run ./Configure mingw64 --cross-compile-prefix=$host- --prefix=/lanvex-windows-deps --libdir=lib \
    "--openssldir=C:/Program Files/Common Files/SSL" \
    no-shared no-tests no-module no-engine no-legacy CC=gcc-posix &&
  run make -j"$jobs" build_libs &&
  run make install_dev DESTDIR="$work/openssl-install")
cp -a "$work/openssl-install/lanvex-windows-deps/include/openssl" "$staging/include/"
cp -a "$work/openssl-install/lanvex-windows-deps/lib/libcrypto.a" "$work/openssl-install/lanvex-windows-deps/lib/libssl.a" "$staging/lib/"

say "building libcurl (HTTP and HTTPS over OpenSSL)"
cmake_build curl -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$staging" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_ZLIB=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
  -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none

say "building libarchive (tar and gzip through zlib)"
# Debian's MinGW zlib is a plain static one; said here, since finding that out means running a
# Windows program, which a cross-build cannot (CMake 3.25 crashes trying). The check is skipped
# only when told which library the answer is for.
zlib=/usr/$host/lib/libz.a
cmake_build libarchive -DENABLE_ZLIB=ON -DZLIB_LIBRARY=$zlib -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB=$zlib -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
  -DENABLE_CNG=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_ICONV=OFF \
  -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_TEST=OFF \
  -DENABLE_INSTALL=ON
# Only the static archive is used; its import library and DLL would be found by nothing.
rm -f "$staging"/lib/libarchive.dll.a "$staging"/bin/libarchive.dll
[ -e "$staging/lib/libarchive_static.a" ] && mv "$staging/lib/libarchive_static.a" "$staging/lib/libarchive.a"

say "building RE2"
# Debian's source leaves out RE2's generated tables; they are made again as Debian's build makes
# them, from the Unicode data of its unicode-data package.
(cd "$work/src/re2" &&
  perl re2/make_perl_groups.pl >re2/perl_groups.cc 2>>"$log" &&
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc 2>>"$log" &&
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc 2>>"$log") || { say "could not make RE2's tables"; exit 1; }
cmake_build re2 -DRE2_BUILD_TESTING=OFF

say "building libqrencode"
# The library alone: its command-line tool is what needs libpng, and its tests are not run here.
cmake_build qrencode -DWITH_TOOLS=OFF -DWITH_TESTS=OFF -DWITHOUT_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON

say "building GoogleTest"
cmake_build googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

say "building Boost.JSON from the Linux Boost $boost_version headers"
ln -s /usr/include/boost "$staging/include/boost"
printf '#include <boost/json/src.hpp>\n' >"$work/boost_json.cpp"
run $host-g++-posix -std=c++20 -O2 -DNDEBUG "$fixed_paths" -I"$staging/include" -c "$work/boost_json.cpp" -o "$work/boost_json.o"
run $host-gcc-ar-posix rcs "$staging/lib/libboost_json.a" "$work/boost_json.o"

# The licence texts of what the programs link statically, as the Debian packages give them.
mkdir -p "$staging/licences"
for name in "${sources[@]}"; do
  cp "$work/src/$name/debian/copyright" "$staging/licences/$name.txt"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$staging/licences/zlib.txt"
cp /usr/share/doc/libboost1.81-dev/copyright "$staging/licences/boost.txt"
for package in gcc-mingw-w64-base mingw-w64-common; do
  cp "/usr/share/doc/$package/copyright" "$staging/licences/$package.txt"
done

{
  printf '%s\n' "${versions[@]}"
  echo "zlib $zlib_version (Debian libz-mingw-w64-dev)"
  echo "unicode-data $unicode_version (RE2's tables)"
  echo "boost $boost_version (Debian libboost1.81-dev headers)"
  for package in "${toolchain_versions[@]}"; do echo "$package (Debian package of the toolchain)"; done
} >"$staging/VERSIONS.tmp"
mv "$staging/VERSIONS.tmp" "$staging/VERSIONS"
mv "$staging" "$prefix"
say "built in $(($(date +%s) - started)) s"
echo "$prefix"
