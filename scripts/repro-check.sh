#!/usr/bin/env bash
# Builds the current commit for Windows twice, in two fresh clones at different paths (different
# lengths, names and depths), the second with another umask and another number of jobs, and
# compares what each dist/ holds byte for byte; then looks for the clones' paths in the programs.
# Neither build is signed: a signature holds the time of signing.
#   bash scripts/repro-check.sh          # both on this machine's libraries (the deps cache)
#   bash scripts/repro-check.sh --deps   # each also builds the libraries in a cache of its own
# Takes a few minutes on 8 jobs (JOBS), about ten more with --deps; not run by CI. Removes only
# the folder it made; exits 1 when anything differs.
set -euo pipefail
cd "$(dirname "$0")/.."
own_deps=""
case "${1:-}" in
  "") ;;
  --deps) own_deps=1 ;;
  *) echo "usage: $0 [--deps]" >&2; exit 2 ;;
esac
jobs=${JOBS:-8}
commit=$(git rev-parse --verify HEAD)
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  echo "repro-check: the tree has uncommitted changes; only commit $commit is built"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/lanvex-repro-XXXXXX")
trap 'rm -rf "$work"' EXIT
first=$work/a/lanvex
second=$work/build-bb/another/other-name

# build CLONE UMASK JOBS: clones the commit at CLONE and runs the Windows build there.
build() {
  local clone=$1 mask=$2 build_jobs=$3 log
  log=$(dirname "$clone")/build.log
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-local . "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  echo "== $clone (umask $mask, $build_jobs jobs)"
  if ! (
    umask "$mask"
    [ -z "$own_deps" ] || export LANVEX_WINDOWS_DEPS_CACHE=$clone-deps
    unset LANVEX_SIGN_CERT LANVEX_SIGN_KEY
    cd "$clone" && JOBS=$build_jobs bash scripts/build-windows.sh
  ) >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "repro-check: the build in $clone failed" >&2
    exit 1
  fi
}
build "$first" 0022 "$jobs"
build "$second" 0077 "$(((jobs + 1) / 2))"

# What dist/ holds, and the two programs as linked, so that a difference is named where it starts.
programs=(build-windows/lanvex.exe build-windows/tools/publisher/lanvex-publish.exe)
files=$( (cd "$first" && find dist -type f; cd "$second" && find dist -type f) | LC_ALL=C sort -u)
same=1
echo "== commit $commit"
for file in $files "${programs[@]}"; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "identical  $file  $(sha256sum <"$first/$file" | cut -d' ' -f1)"
  else
    echo "DIFFERENT  $file"
    same=""
  fi
done
for program in "${programs[@]}"; do
  for clone in "$first" "$second"; do
    found=$(grep -a -c -F -e "$work" "$clone/$program" || true)
    if [ "$found" != 0 ]; then
      echo "PATH       $clone/$program names the temporary folder $found times"
      same=""
    fi
  done
done
if [ -n "$same" ]; then
  echo "repro-check: the same bytes from both clones"
else
  echo "repro-check: the builds differ"
  exit 1
fi
