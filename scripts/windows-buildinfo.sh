#!/usr/bin/env bash
# Prints BUILDINFO.txt for the Windows build's dist/: what anyone needs to make the same bytes
# again and compare them. The commit and whether the tree matched it, the Debian release, the
# Debian packages of the toolchain and of the tools that make shipped bytes, the libraries built
# in (the deps prefix's VERSIONS), whether the programs are signed, and the command to rebuild.
# Plain text in a fixed order, with no time, host name or path of the machine.
#   bash scripts/windows-buildinfo.sh DEPS_PREFIX SIGNED(yes|no) >dist/BUILDINFO.txt
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$1 signed=$2

# The installed version of a Debian package, or "not used" where this machine lacks it.
package_version() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Abbrev}|${Version}' "$1" 2>/dev/null) || status=""
  case "$status" in
    ii*) echo "${status#*|}" ;;
    *) echo "not used" ;;
  esac
}
packages() {
  local package
  for package in "$@"; do echo "  $package $(package_version "$package")"; done
}

echo "Lanvex for Windows x86-64 (windows-amd64): how the files beside this one were made"
echo
echo "Source"
if commit=$(git rev-parse --verify HEAD 2>/dev/null); then
  echo "  commit $commit"
  if [ -z "$(git status --porcelain --untracked-files=normal)" ]; then
    echo "  tree: as committed"
  else
    echo "  tree: with uncommitted changes; these bytes cannot be reproduced from the commit"
  fi
else
  commit=""
  echo "  commit: none (not a git checkout); these bytes cannot be reproduced from a commit"
fi
echo
echo "Build machine"
release=$(cat /etc/debian_version)
echo "  Debian $release ($(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release))"
echo
echo "Toolchain (Debian package versions)"
packages g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev cmake ninja-build zip
echo
echo "Other tools that make shipped bytes (Debian package versions)"
# The icon is drawn by librsvg (through cairo, pixman and libpng) and packed by icotool.
packages nsis osslsigncode librsvg2-bin librsvg2-2 libcairo2 libpixman-1-0 libpng16-16 zlib1g icoutils
echo
echo "Libraries built in (scripts/windows-deps.sh; source packages as built)"
sed 's/^/  /' "$deps/VERSIONS"
echo
echo "Signatures"
if [ "$signed" = yes ]; then
  echo "  signed: the programs and the installer carry Authenticode signatures, which hold the time of"
  echo "  signing; \`osslsigncode remove-signature -in PROGRAM -out UNSIGNED\` gives back the program an"
  echo "  unsigned build makes; the installer holds the signed programs, so it matches no unsigned build"
else
  echo "  unsigned: the programs are as built"
fi
echo
echo "Rebuild (Debian ${release%%.*}, the packages above)"
echo "  git clone LANVEX-REPOSITORY lanvex && cd lanvex && git checkout ${commit:-COMMIT}"
echo "  bash scripts/build-windows.sh"
echo "  cmp dist/FILE THE-PUBLISHED-FILE   # or: cd dist && sha256sum -c THE-PUBLISHED-SHA256SUMS"
