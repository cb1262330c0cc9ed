#!/usr/bin/env bash
# Measures the dashboard server's status route under wrk beside nginx serving a static file of the
# same byte count, both on 127.0.0.1, and prints requests per second and latency for each.
# Usage: [DURATION=seconds] [NGINX_WORKERS=count|auto] bash scripts/bench.sh
# nginx runs one worker by default, matching the dashboard server's single I/O thread.
set -euo pipefail
cd "$(dirname "$0")/.."
duration=${DURATION:-10}
nginx_workers=${NGINX_WORKERS:-1}

bash scripts/setup.sh --bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target dashboard_server_bench >/dev/null

work=$(mktemp -d)
# nginx's workers drop root privileges and must still reach the static file.
chmod 0755 "$work"
server_pid=""
server_input=""
nginx_pid=""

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
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "bench: $*" >&2
  exit 1
}

# A loopback port that nothing answers on; nginx itself reports one taken in the meantime.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  fail "no free loopback port found"
}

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
chmod -R a+rX "$work/www"

nginx_build=$(nginx -V 2>&1)
temp_paths=""
for kind in client_body proxy fastcgi uwsgi scgi; do
  case "$nginx_build" in *"--without-http_${kind}_module"*) continue ;; esac
  temp_paths+="  ${kind}_temp_path $work/nginx-$kind;"$'\n'
done
nginx_port=$(free_port)
cat >"$work/nginx.conf" <<EOF
worker_processes $nginx_workers;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
$temp_paths  default_type application/json;
  # The dashboard server keeps a connection for any number of requests; so does nginx here.
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
EOF
nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
static_url="http://127.0.0.1:$nginx_port/api/status"
for _ in $(seq 50); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' "$static_url")" = 200 ] && break
  kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start: $(cat "$work/nginx-error.log")"
  sleep 0.1
done

# --- load
wrk_options=(-t2 -c32 "-d${duration}s" --latency)
wrk "${wrk_options[@]}" -H "X-Lanvex-Token: $token" "$status_url" >"$work/ours.txt"
wrk "${wrk_options[@]}" "$static_url" >"$work/nginx.txt"

# Requests per second, p50 and p99 in milliseconds.
figures() {
  awk '
    function ms(text) {
      if (text ~ /us$/) return substr(text, 1, length(text) - 2) / 1000
      if (text ~ /ms$/) return substr(text, 1, length(text) - 2) + 0
      if (text ~ /m$/) return substr(text, 1, length(text) - 1) * 60000
      if (text ~ /s$/) return substr(text, 1, length(text) - 1) * 1000
      return text + 0
    }
    /^Requests\/sec:/ { rate = $2 }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    END { print rate, p50, p99 }
  ' "$1"
}
read -r ours_rate ours_p50 ours_p99 < <(figures "$work/ours.txt")
read -r nginx_rate nginx_p50 nginx_p99 < <(figures "$work/nginx.txt")

echo "cores: $(nproc)   wrk ${wrk_options[*]}   body: $body_bytes bytes   nginx workers: $nginx_workers"
printf '%-26s %12s %10s %10s\n' "" "requests/s" "p50 ms" "p99 ms"
printf '%-26s %12.0f %10.3f %10.3f\n' "lanvex /api/status" "$ours_rate" "$ours_p50" "$ours_p99"
printf '%-26s %12.0f %10.3f %10.3f\n' "nginx static file" "$nginx_rate" "$nginx_p50" "$nginx_p99"
awk -v a="$ours_rate" -v b="$nginx_rate" -v c="$ours_p99" -v d="$nginx_p99" \
  'BEGIN { printf "%-26s %12.2f %10s %10.2f\n", "ratio lanvex / nginx", a / b, "", c / d }'
for run in ours nginx; do
  if grep -qE 'Non-2xx|Socket errors' "$work/$run.txt"; then
    echo "warning ($run): $(grep -E 'Non-2xx|Socket errors' "$work/$run.txt" | tr -s ' \n' ' ')"
  fi
done
