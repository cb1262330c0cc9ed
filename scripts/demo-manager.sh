#!/usr/bin/env bash
# The manager demo (bash scripts/demo.sh): installs what is missing, builds a demo launcher in
# build/demo-manager whose publisher is a local nginx over TLS, publishes three demo chains there
# (scripts/assemble-demo-catalog.sh) and starts the launcher without a chain beside it, as the
# universal manager. The catalogue key, the certificate authority, the publisher's port and the
# manager's data (build/demo-manager/manager-data) stay from one run to the next; the catalogue
# is signed anew with a higher version each time. Ctrl-C stops the launcher, its engines and nginx.
# Settings: LANVEX_SIM_TIME_SCALE (1: a fresh node synchronises in about 30 s), LANVEX_NO_BROWSER=1
# (log the dashboard address instead of opening it), JOBS (build jobs). Arguments go to the launcher.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# A name under .invalid never resolves: only this build's connect-to setting reaches it.
host=publisher.demo.lanvex.invalid
build=$root/build/demo-manager
publisher=$build/publisher
tls=$publisher/tls
nginx_dir=$publisher/nginx
jobs=${JOBS:-2}

fail() {
  echo "demo: $*" >&2
  exit 1
}

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! port_answers "$port"; then
      echo "$port"
      return
    fi
  done
  fail "no free loopback port found"
}

bash scripts/setup.sh --demo
mkdir -p "$publisher"

# Another run of this demo still serving from this folder shares its manager data: refuse rather
# than stop it.
if [ -s "$nginx_dir/nginx.pid" ]; then
  running=$(cat "$nginx_dir/nginx.pid")
  if [ -r "/proc/$running/cmdline" ] && tr '\0' ' ' <"/proc/$running/cmdline" | grep -qF "$nginx_dir/nginx.conf"; then
    fail "another manager demo is running from $build (its publisher is nginx $running); stop it first"
  fi
fi

# The port is compiled into the launcher, so it is kept while it is free; another is chosen (and
# the launcher relinked) only when something else has taken it.
port=$(cat "$publisher/port" 2>/dev/null || true)
if [ -z "$port" ] || port_answers "$port"; then
  port=$(free_port)
  echo "$port" >"$publisher/port"
fi

configure() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DLANVEX_PUBLISHER_HOST="$host" -DLANVEX_CATALOG_KEY="$1" \
    -DLANVEX_PUBLISHER_CONNECT_TO="127.0.0.1:$port" -DLANVEX_PUBLISHER_CA_FILE="$tls/ca.pem" >/dev/null
}

# The catalogue key, made once by the publisher's tool (which needs a build of its own first).
# The public key is moved into place before the private one, so a private key always has its
# public half beside it; should either be gone, the pair is made anew (the tool never writes over
# a key) and the launcher rebuilt with it.
if [ ! -f "$publisher/catalog.key" ] || [ ! -s "$publisher/catalog.pub" ]; then
  rm -f "$publisher/catalog.key"
  configure ""
  cmake --build "$build" -j"$jobs" --target lanvex-publish
  fresh=$(mktemp -d "$publisher/.key-XXXXXX")
  "$build/tools/publisher/lanvex-publish" keygen "$fresh/catalog.key" >"$fresh/catalog.pub" 2>/dev/null
  mv -f "$fresh/catalog.pub" "$publisher/catalog.pub"
  mv "$fresh/catalog.key" "$publisher/catalog.key"
  rmdir "$fresh"
fi

# A certificate authority and a server certificate for the demo host, made once; made anew only
# when the host changed or the certificate is about to expire.
if ! openssl x509 -in "$tls/server.pem" -noout -checkhost "$host" 2>/dev/null | grep -q 'does match' ||
  ! openssl x509 -in "$tls/server.pem" -noout -checkend 86400 >/dev/null 2>&1; then
  fresh=$(mktemp -d "$publisher/.tls-XXXXXX")
  (
    cd "$fresh"
    openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 \
      -subj "/CN=Lanvex demo certificate authority" -keyout ca.key -out ca.pem \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$host" \
      -keyout server.key -out server.csr 2>/dev/null
    printf '%s\n' "subjectAltName=DNS:$host" "basicConstraints=critical,CA:FALSE" \
      "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial "0x$(openssl rand -hex 16)" \
      -days 825 -extfile server.ext -out server.pem 2>/dev/null
    # nginx sends the authority after the server's certificate, as a public server would.
    cat server.pem ca.pem >server-chain.pem
    rm server.csr server.ext
    chmod 0600 ca.key server.key
  )
  rm -rf "$tls"
  mv "$fresh" "$tls"
fi

configure "$(cat "$publisher/catalog.pub")"
cmake --build "$build" -j"$jobs" --target lanvex lanvex-publish lanvex-sim-engine
bash scripts/assemble-demo-catalog.sh "$publisher/www" "$build" "$publisher/catalog.key"

nginx_pid=""
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -TERM "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}
trap stop_nginx EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# nginx as this user, with everything it writes in the build folder. A master started by root
# would hand the requests to workers running as nobody, who may not reach a build folder under a
# private home; naming root keeps them this user too.
mkdir -p "$nginx_dir"
temp_paths=""
nginx_build=$(nginx -V 2>&1)
for kind in client_body proxy fastcgi uwsgi scgi; do
  case "$nginx_build" in *"--without-http_${kind}_module"*) continue ;; esac
  temp_paths+="  ${kind}_temp_path \"$nginx_dir/$kind\";"$'\n'
done
user_line=""
[ "$(id -u)" -ne 0 ] || user_line="user root;"
cat >"$nginx_dir/nginx.conf" <<EOF
$user_line
worker_processes 1;
pid "$nginx_dir/nginx.pid";
error_log "$nginx_dir/error.log";
events { worker_connections 256; }
http {
  access_log off;
$temp_paths  types { application/json json; application/gzip gz; }
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port ssl;
    server_name $host;
    ssl_certificate "$tls/server-chain.pem";
    ssl_certificate_key "$tls/server.key";
    ssl_protocols TLSv1.2 TLSv1.3;
    root "$publisher/www";
    location /pow/catalog/v1/packages/ {
      # Loopback would deliver a package in an instant; at this pace the dashboard's progress bar
      # is seen moving for a few seconds, as on a real download.
      limit_rate 256k;
    }
  }
}
EOF
nginx -p "$nginx_dir" -e "$nginx_dir/error.log" -c "$nginx_dir/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
catalog_url=https://$host:$port/pow/catalog/v1/catalog.json
for attempt in $(seq 50); do
  if curl -sf -o /dev/null --cacert "$tls/ca.pem" --resolve "$host:$port:127.0.0.1" "$catalog_url"; then
    break
  fi
  kill -0 "$nginx_pid" 2>/dev/null || fail "nginx did not start: $(cat "$nginx_dir/error.log")"
  [ "$attempt" -lt 50 ] || fail "the demo publisher did not answer $catalog_url"
  sleep 0.1
done

export LANVEX_MANAGER_DATA_DIR="$build/manager-data"
export LANVEX_SIM_TIME_SCALE="${LANVEX_SIM_TIME_SCALE:-1}"
# Without a display no browser can open; the launcher then logs the dashboard address.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export LANVEX_NO_BROWSER=1
fi

echo "Starting the Lanvex manager on the demo publisher https://$host (nginx on 127.0.0.1:$port; data in build/demo-manager/manager-data); press Ctrl-C to stop." >&2
# In the foreground, so that Ctrl-C reaches the launcher, which stops its engines itself; nginx is
# stopped when the launcher has gone.
"$build/lanvex" "$@"
