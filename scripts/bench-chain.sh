#!/usr/bin/env bash
# Measures the launcher running the packaged demo chain on the simulated engines and prints the
# figures (it asserts nothing):
#   - the time from its start to the dashboard address in its log;
#   - its idle memory (RSS, PSS and private memory, USS) and processor time over IDLE_SECONDS with the chain synchronised,
#     a wallet open and no dashboard requests, the two engines' figures beside it;
#   - GET /api/status under wrk while the runtime keeps polling the engines every 2 s, beside
#     nginx serving a static file of the same byte count (the status answer itself), in one run.
# Usage: [DURATION=seconds] [IDLE_SECONDS=seconds] [NGINX_WORKERS=count|auto]
#        [LANVEX_SIM_TIME_SCALE=factor] bash scripts/bench-chain.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh
duration=${DURATION:-10}
idle_seconds=${IDLE_SECONDS:-60}
nginx_workers=${NGINX_WORKERS:-1}

bash scripts/setup.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target lanvex lanvex-sim-engine >/dev/null

work=$(mktemp -d)
launcher_pid=""
engine_pids=()

# An orderly stop first (the launcher stops both engines), then force for whatever is left.
stop_chain() {
  [ -n "$launcher_pid" ] || return 0
  kill -INT "$launcher_pid" 2>/dev/null || true
  for _ in $(seq 150); do
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$launcher_pid" "${engine_pids[@]}" 2>/dev/null || true
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=""
}

cleanup() {
  stop_chain
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the demo chain, sped up so that it synchronises in a few seconds
bash scripts/assemble-demo-chain.sh "$work/chain" build-bench
mkdir -m 0700 "$work/data"
# The log comes through a pipe read line by line, so the address is seen the moment it is written.
mkfifo "$work/launcher.fifo"
p2p_port=$(free_port)
start_ns=$(date +%s%N)
LANVEX_DATA_DIR="$work/data" LANVEX_P2P_PORT=$p2p_port LANVEX_NO_BROWSER=1 \
  LANVEX_SIM_TIME_SCALE="${LANVEX_SIM_TIME_SCALE:-30}" \
  "$work/chain/lanvex" 2>"$work/launcher.fifo" &
launcher_pid=$!
exec 3<"$work/launcher.fifo"

dashboard_url=""
while IFS= read -r -t 10 line <&3; do
  printf '%s\n' "$line" >>"$work/launcher.log"
  case "$line" in
    *"Dashboard: "*)
      url_ns=$(date +%s%N)
      dashboard_url=${line##*Dashboard: }
      break
      ;;
  esac
done
[ -n "$dashboard_url" ] || fail "the launcher logged no dashboard address: $(cat "$work/launcher.log")"
# The rest of the log keeps flowing to the file, so the launcher never writes into a closed pipe.
cat <&3 >>"$work/launcher.log" &
exec 3<&-
origin=${dashboard_url%%/\?*}
token=${dashboard_url##*token=}
host=${origin#http://}
status_url="$origin/api/status"
api=(-sS -H "X-Lanvex-Token: $token" -H "Host: $host")

for _ in $(seq 120); do
  curl "${api[@]}" "$status_url" 2>/dev/null | grep -q '"state":"Node ready"' && break
  kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended: $(cat "$work/launcher.log")"
  sleep 0.5
done
curl "${api[@]}" "$status_url" | grep -q '"state":"Node ready"' || fail "the node did not become ready"

# An open wallet makes every poll reach both engines, as in daily use.
code=$(curl "${api[@]}" -o "$work/create.json" -w '%{http_code}' -X POST -H "Origin: $origin" \
  -H 'Content-Type: application/json' -d '{"password":"bench-password"}' "$origin/api/wallet/create")
[ "$code" = 200 ] || fail "creating the wallet answered $code: $(cat "$work/create.json")"
for _ in $(seq 20); do
  curl "${api[@]}" "$status_url" | grep -q '"walletOpen":true' && break
  sleep 0.5
done

# The launcher's children, told apart by their command names.
node_pid=""
wallet_pid=""
for children in /proc/"$launcher_pid"/task/*/children; do
  for child in $(<"$children"); do
    case "$(cat "/proc/$child/comm" 2>/dev/null)" in
      simnoded) node_pid=$child ;;
      simwalletd) wallet_pid=$child ;;
    esac
  done
done
if [ -z "$node_pid" ] || [ -z "$wallet_pid" ]; then
  fail "the engines are not both running"
fi
engine_pids=("$node_pid" "$wallet_pid")

# --- idle: memory and processor time with no requests
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {  # utime + stime; the fields after the command name, which ends with ") "
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  awk '{ print $12 + $13 }' <<<"$stat"
}
memory_kib() {  # VmRSS or VmHWM of a process, in KiB
  awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"
}
pids=("$launcher_pid" "$node_pid" "$wallet_pid")
names=("lanvex (launcher)" "simnoded (node)" "simwalletd (wallet)")
declare -a ticks_before ticks_after idle_rss
for i in "${!pids[@]}"; do ticks_before[i]=$(cpu_ticks "${pids[i]}"); done
sleep "$idle_seconds"
for i in "${!pids[@]}"; do
  ticks_after[i]=$(cpu_ticks "${pids[i]}")
  idle_rss[i]=$(memory_kib "${pids[i]}" VmRSS)
done
# Resident, proportional and private (unique) memory of the launcher, in KiB.
read -r launcher_rss launcher_pss launcher_uss < <(awk '
  $1 == "Rss:" { rss = $2 } $1 == "Pss:" { pss = $2 }
  $1 == "Private_Clean:" || $1 == "Private_Dirty:" { uss += $2 }
  END { print rss, pss, uss }' "/proc/$launcher_pid/smaps_rollup")

# --- load: the status route beside nginx serving its answer as a static file
mkdir -p "$work/www/api"
curl "${api[@]}" -o "$work/www/api/status" "$status_url"
body_bytes=$(stat -c %s "$work/www/api/status")
start_nginx "$work" "$nginx_workers" /api/status
static_url="http://127.0.0.1:$nginx_port/api/status"

# One wrk thread leaves the other core to the server under test.
wrk_options=(-t1 -c32 "-d${duration}s" --latency)
wrk "${wrk_options[@]}" -H "X-Lanvex-Token: $token" -H "Host: $host" "$status_url" >"$work/lanvex.txt"
wrk "${wrk_options[@]}" "$static_url" >"$work/nginx.txt"
launcher_rss_after_load=$(memory_kib "$launcher_pid" VmRSS)
launcher_peak_rss=$(memory_kib "$launcher_pid" VmHWM)
state_after_load=$(curl "${api[@]}" "$status_url" | sed -n 's/.*"state":"\([^"]*\)".*/\1/p')

echo "cores: $(nproc)   simulated time x${LANVEX_SIM_TIME_SCALE:-30}   the runtime polls the engines every 2 s"
echo
awk -v ns=$((url_ns - start_ns)) 'BEGIN { printf "start to dashboard address: %.1f ms (goal: at most 50 ms)\n", ns / 1e6 }'
echo
echo "idle over ${idle_seconds} s (chain synchronised, wallet open, no requests):"
printf '%-22s %10s %14s %10s\n' "" "VmRSS MiB" "CPU seconds" "% of core"
for i in "${!pids[@]}"; do
  awk -v name="${names[i]}" -v rss="${idle_rss[i]}" \
    -v ticks=$((ticks_after[i] - ticks_before[i])) -v hz="$ticks_per_second" -v seconds="$idle_seconds" \
    'BEGIN { printf "%-22s %10.1f %14.2f %10.3f\n", name, rss / 1024, ticks / hz, 100 * ticks / hz / seconds }'
done
awk -v rss="$launcher_rss" -v pss="$launcher_pss" -v uss="$launcher_uss" \
  'BEGIN { printf "launcher memory: RSS %.1f MiB, PSS %.1f MiB, private (USS) %.1f MiB (goal: USS at most 4 MiB)\n", rss / 1024, pss / 1024, uss / 1024 }'
echo
echo "GET /api/status: wrk ${wrk_options[*]}   body: $body_bytes bytes   nginx workers: $nginx_workers"
print_wrk_comparison "lanvex /api/status" "$work/lanvex.txt" "$work/nginx.txt"
awk -v now="$launcher_rss_after_load" -v peak="$launcher_peak_rss" -v state="$state_after_load" \
  'BEGIN { printf "launcher after the load: VmRSS %.1f MiB, peak VmHWM %.1f MiB, state \"%s\"\n", now / 1024, peak / 1024, state }'
