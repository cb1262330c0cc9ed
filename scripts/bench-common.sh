# shellcheck shell=bash
# Shell functions shared by the benchmark scripts (sourced, not run): nginx as the static-file
# yardstick, free loopback ports, and wrk's figures side by side.

nginx_pid=""
nginx_port=""

fail() {
  echo "bench: $*" >&2
  exit 1
}

# A loopback port that nothing answers on; whoever binds it reports one taken in the meantime.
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

# Starts nginx on a free loopback port serving the directory DIR/www, with its configuration,
# logs and temporary files in DIR and `workers` worker processes, and waits until it answers
# `probe_path` with 200. Sets nginx_pid and nginx_port.
start_nginx() {
  local dir=$1 workers=$2 probe_path=$3
  # nginx's workers drop root privileges and must still reach the static files.
  chmod 0755 "$dir"
  chmod -R a+rX "$dir/www"
  local nginx_build temp_paths="" kind
  nginx_build=$(nginx -V 2>&1)
  for kind in client_body proxy fastcgi uwsgi scgi; do
    case "$nginx_build" in *"--without-http_${kind}_module"*) continue ;; esac
    temp_paths+="  ${kind}_temp_path $dir/nginx-$kind;"$'\n'
  done
  nginx_port=$(free_port)
  cat >"$dir/nginx.conf" <<EOF
worker_processes $workers;
pid $dir/nginx.pid;
error_log $dir/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
$temp_paths  default_type application/json;
  # The dashboard server keeps a connection for any number of requests; so does nginx here.
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $dir/www;
  }
}
EOF
  nginx -p "$dir" -e "$dir/nginx-error.log" -c "$dir/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 50); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$nginx_port$probe_path")" = 200 ] && return
    kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start: $(cat "$dir/nginx-error.log")"
    sleep 0.1
  done
  fail "nginx did not answer $probe_path"
}

stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}

# Requests per second, p50 and p99 in milliseconds, from the output of wrk --latency.
wrk_figures() {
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

# Prints our route's and nginx's wrk figures as a table with their ratio, and any failed
# requests or socket errors that wrk counted.
print_wrk_comparison() {
  local our_label=$1 ours_file=$2 nginx_file=$3
  local ours_rate ours_p50 ours_p99 nginx_rate nginx_p50 nginx_p99 run
  read -r ours_rate ours_p50 ours_p99 < <(wrk_figures "$ours_file")
  read -r nginx_rate nginx_p50 nginx_p99 < <(wrk_figures "$nginx_file")
  printf '%-26s %12s %10s %10s\n' "" "requests/s" "p50 ms" "p99 ms"
  printf '%-26s %12.0f %10.3f %10.3f\n' "$our_label" "$ours_rate" "$ours_p50" "$ours_p99"
  printf '%-26s %12.0f %10.3f %10.3f\n' "nginx static file" "$nginx_rate" "$nginx_p50" "$nginx_p99"
  awk -v a="$ours_rate" -v b="$nginx_rate" -v c="$ours_p99" -v d="$nginx_p99" \
    'BEGIN { printf "%-26s %12.2f %10s %10.2f\n", "ratio lanvex / nginx", a / b, "", c / d }'
  for run in "$ours_file" "$nginx_file"; do
    if grep -qE 'Non-2xx|Socket errors' "$run"; then
      echo "warning ($(basename "$run" .txt)): $(grep -E 'Non-2xx|Socket errors' "$run" | tr -s ' \n' ' ')"
    fi
  done
}
