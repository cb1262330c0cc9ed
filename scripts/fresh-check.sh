#!/usr/bin/env bash
# Runs the README's test command (or, with --demo, its first command up to the dashboard line)
# on a minimal Debian 12 root, the way a new user's fresh machine would: a debootstrap root built
# once and kept pristine, copied for each run, the current commit cloned into the copy and the
# command run there in a chroot. After the test command, the Debian package it made is installed
# there with apt-get and the launcher run from the PATH. Needs root. Prints the result and how
# long it took.
#   bash scripts/fresh-check.sh [--demo]
# Settings: LANVEX_FRESH_DIR (default /var/tmp/lanvex-fresh), LANVEX_FRESH_MIRROR (Debian mirror),
# LANVEX_FRESH_REBUILD=1 (make the pristine root anew); LANVEX_TEST_PUBLISHER_PORT and
# LANVEX_WINE_TEST_PUBLISHER_PORT, when set, reach the tests in the root, so that a check can run
# beside other test runs on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD

mode=test
case "${1:-}" in
  "") ;;
  --demo) mode=demo ;;
  *) echo "usage: bash scripts/fresh-check.sh [--demo]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check needs root (debootstrap and chroot)" >&2
  exit 2
fi

base_dir=${LANVEX_FRESH_DIR:-/var/tmp/lanvex-fresh}
pristine=$base_dir/pristine
mirror=${LANVEX_FRESH_MIRROR:-http://deb.debian.org/debian}
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: uncommitted changes are not part of the check; it runs commit ${commit:0:12}" >&2
fi

started=$(date +%s)
elapsed() { local s=$(($(date +%s) - started)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

if [ "${LANVEX_FRESH_REBUILD:-}" = 1 ] || [ ! -e "$pristine/.complete" ]; then
  command -v debootstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
  }
  rm -rf "$pristine"
  mkdir -p "$base_dir"
  echo "== building a minimal Debian 12 root in $pristine" >&2
  debootstrap --variant=minbase --include=ca-certificates,git,sudo bookworm "$pristine" "$mirror" \
    >"$base_dir/debootstrap.log" 2>&1 || { echo "debootstrap failed; see $base_dir/debootstrap.log" >&2; exit 1; }
  touch "$pristine/.complete"
fi

work=$base_dir/run-$$
mounted=()
cleanup() {
  # Unmount before removing anything, so a bind-mounted /dev or /proc is never walked into.
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ -d "$work" ] && ! grep -q " $work/" /proc/mounts; then
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

echo "== copying the pristine root" >&2
cp -a "$pristine" "$work"
rm -f "$work/.complete"

# This machine's resolver and certificate authorities, so that downloads inside the root work as
# they do here (an egress proxy may re-sign TLS with its own authority).
cp -L /etc/resolv.conf "$work/etc/resolv.conf"
cp -L /etc/hosts "$work/etc/hosts"
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  cp -L /usr/local/share/ca-certificates/*.crt "$work/usr/local/share/ca-certificates/"
  chroot "$work" update-ca-certificates >/dev/null 2>&1
fi
# A Debian 12 installation follows the point releases and the security archive, not only the
# release itself (debootstrap writes just the latter).
cat >"$work/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
SOURCES

for fs in proc sys dev; do
  mkdir -p "$work/$fs"
  mount --rbind "/$fs" "$work/$fs"
  mount --make-rslave "$work/$fs"
  mounted+=("$work/$fs")
done

git clone -q --no-local "$source_tree" "$work/root/lanvex"
git -C "$work/root/lanvex" checkout -q "$commit"

# in_root COMMAND [WRAPPER...]: runs COMMAND in the root with a fresh machine's environment.
in_root() {
  local command=$1; shift
  "$@" chroot "$work" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    ${LANVEX_TEST_PUBLISHER_PORT:+LANVEX_TEST_PUBLISHER_PORT=$LANVEX_TEST_PUBLISHER_PORT} \
    ${LANVEX_WINE_TEST_PUBLISHER_PORT:+LANVEX_WINE_TEST_PUBLISHER_PORT=$LANVEX_WINE_TEST_PUBLISHER_PORT} \
    /bin/bash -c "$command"
}

log=$base_dir/last-$mode.log
echo "== running the README's $mode command in the fresh root at ${commit:0:12} (log: $log)" >&2
status=0
if [ "$mode" = test ]; then
  in_root 'cd /root/lanvex && bash scripts/test.sh' >"$log" 2>&1 || status=$?
  grep -E '^(== |[0-9]+% tests passed|ℹ (pass|fail) |dist/lanvex_)' "$log" >&2 || true
  if [ "$status" -eq 0 ]; then
    echo "== installing the Debian package in the fresh root" >&2
    package_check=$(cat <<'INSTALL'
set -euo pipefail
expect() { "$@" || { echo "package: not as expected: $*"; exit 1; }; }
cd /root/lanvex
debs=(dist/lanvex_*_amd64.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one package in dist/, found ${debs[*]}"
  exit 1
fi
version=${debs[0]#dist/lanvex_}
version=${version%_amd64.deb}
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./${debs[0]}"
# From elsewhere than the source tree, by name: the launcher as the PATH finds it.
cd /
echo "package: lanvex is $(command -v lanvex)"
expect [ "$(command -v lanvex)" = /usr/bin/lanvex ]
answer=$(lanvex --version)
echo "package: lanvex --version: $answer"
expect [ "$answer" = "lanvex $version linux-amd64" ]
catalog_status=0
lanvex --native-catalog >/tmp/native-catalog.out 2>/tmp/native-catalog.err || catalog_status=$?
echo "package: lanvex --native-catalog: status $catalog_status," \
  "standard output '$(cat /tmp/native-catalog.out)', standard error '$(cat /tmp/native-catalog.err)'"
# The package of the test command is built with the default settings: no catalogue key, and a
# publisher host that never resolves. So the one right answer is the documented failure: status 1,
# nothing on standard output, one line on standard error saying no verified catalogue was loaded.
expect [ "$catalog_status" -eq 1 ]
expect [ ! -s /tmp/native-catalog.out ]
expect [ "$(wc -l </tmp/native-catalog.err)" -eq 1 ]
expect grep -q '^could not load a verified chain catalog: ' /tmp/native-catalog.err
echo "package: installed and answering as expected"
INSTALL
)
    in_root "$package_check" >>"$log" 2>&1 || status=$?
    grep '^package: ' "$log" >&2 || true
  fi
else
  # The demo runs until stopped: wait for the dashboard line, then stop its process group as
  # Ctrl-C would.
  # The shell that becomes the demo is its own session's leader, so its pid names the group.
  in_root 'echo $$ >/root/demo.group && cd /root/lanvex && LANVEX_NO_BROWSER=1 exec bash scripts/demo.sh' \
    setsid >"$log" 2>&1 &
  demo=$!
  status=1
  for _ in $(seq 1 3600); do
    if grep -q 'Dashboard: http://127\.0\.0\.1:[0-9]*/?token=' "$log"; then
      status=0
      break
    fi
    kill -0 "$demo" 2>/dev/null || break
    sleep 1
  done
  grep -E 'Starting the|Dashboard: ' "$log" | sed 's/token=.*/token=…/' >&2 || true
  group=$(cat "$work/root/demo.group" 2>/dev/null || true)
  if [ -n "$group" ]; then
    kill -INT -- "-$group" 2>/dev/null || true
    for _ in $(seq 1 20); do kill -0 -- "-$group" 2>/dev/null || break; sleep 1; done
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  wait "$demo" 2>/dev/null || true
fi

if [ "$status" -eq 0 ]; then
  echo "fresh-check $mode: PASSED in $(elapsed) (commit ${commit:0:12})"
else
  echo "fresh-check $mode: FAILED (status $status) after $(elapsed); see $log"
fi
exit "$status"
