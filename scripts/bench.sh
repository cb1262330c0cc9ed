#!/usr/bin/env bash
# Measures the dashboard server's status route under wrk beside nginx serving a static file of the
# same byte count, both on 127.0.0.1, and prints requests per second and latency for each.
# Usage: [DURATION=seconds] [ROUNDS=count] [NGINX_WORKERS=count|auto] bash scripts/bench.sh
# nginx runs one worker by default, matching the dashboard server's single I/O thread.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-common.sh
duration=${DURATION:-10}
nginx_workers=${NGINX_WORKERS:-1}

bash scripts/setup.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target dashboard_server_bench >/dev/null

work=$(mktemp -d)
server_pid=""
server_input=""

stop_process() {
  local pid=$1
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

cleanup() {
  if [ -n "$server_input" ]; then
    exec {server_input}>&-  # the end of its input asks the server to stop
    stop_process "$server_pid"
  fi
  stop_nginx
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- the dashboard server
mkfifo "$work/server.input"
build-bench/bench/dashboard_server_bench <"$work/server.input" >"$work/server.out" &
server_pid=$!
exec {server_input}>"$work/server.input"
for _ in $(seq 100); do
  grep -q '^PORT ' "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the dashboard server did not start"
  sleep 0.1
done
read -r _ server_port _ token _ body_bytes <"$work/server.out" || fail "the dashboard server printed no address"
status_url="http://127.0.0.1:$server_port/api/status"

# --- nginx with the status answer as its static file, at the same path
mkdir -p "$work/www/api"
code=$(curl -sS -o "$work/www/api/status" -w '%{http_code}' -H "X-Lanvex-Token: $token" "$status_url")
[ "$code" = 200 ] || fail "the status route answered $code"
[ "$(stat -c %s "$work/www/api/status")" = "$body_bytes" ] || fail "the status answer is not $body_bytes bytes"
start_nginx "$work" "$nginx_workers" /api/status
static_url="http://127.0.0.1:$nginx_port/api/status"

# --- load
# wrk with one thread leaves the other core of a two-core machine to the server under test; the
# two servers are measured alternately, round after round, and the median ratio is the figure.
rounds=${ROUNDS:-5}
wrk_options=(-t1 -c32 "-d${duration}s" --latency)
ratios=()
for round in $(seq "$rounds"); do
  wrk "${wrk_options[@]}" -H "X-Lanvex-Token: $token" "$status_url" >"$work/ours.txt"
  wrk "${wrk_options[@]}" "$static_url" >"$work/nginx.txt"
  ours=$(awk '/^Requests\/sec:/ {print $2}' "$work/ours.txt")
  theirs=$(awk '/^Requests\/sec:/ {print $2}' "$work/nginx.txt")
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}')
  ratios+=("$ratio")
  echo "round $round: lanvex $ours req/s, nginx $theirs req/s, ratio $ratio"
done

echo "cores: $(nproc)   wrk ${wrk_options[*]}   body: $body_bytes bytes   nginx workers: $nginx_workers"
print_wrk_comparison "lanvex /api/status" "$work/ours.txt" "$work/nginx.txt"
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')
echo "median ratio of requests per second over $rounds rounds: $median (goal: at least 0.8)"
