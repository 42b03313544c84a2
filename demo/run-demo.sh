#!/usr/bin/env bash
# The demo: builds the demo content, starts the demo server and the reference account service on
# 127.0.0.1, and starts the game headless in the player, with the Java layer and the SDK stand-ins,
# twice: first on a fresh data folder (the sign-in, a rewarded video, the catalog update, the
# confirmed download, the package extraction and update), then again with everything in place,
# which signs in and shows the video again and goes straight through. Stops the servers and exits
# with the first failing run's status, or 0.
#   demo/run-demo.sh <build-dir> [player options...]
# Without a terminal on standard input the player cannot ask, so the download is confirmed with
# --yes and each run is limited to DEMO_RUN_SECONDS (default 120).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ $# -lt 1 ]]; then
  echo "usage: demo/run-demo.sh <build-dir> [player options...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
shift
run="${DEMO_RUN_DIR:-$build/demo-run}"

echo "== demo content"
bash "$here/build-content.sh" "$build" "$run"
# shellcheck source=/dev/null
. "$build/demo/demo-tools.env"

echo "== demo server"
state="$run/server"
rm -f "$state/server.env"
"$DEMO_SERVER" --content "$run/served" --state "$state" >"$run/server.log" 2>&1 &
server_pid=$!
account_pid=
stop_process() {
  local pid=$1
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
stop_server() {
  stop_process "${server_pid:-}"
  server_pid=
}
stop_servers() {
  stop_process "${account_pid:-}"
  account_pid=
  stop_server
}
trap stop_servers EXIT
for _ in $(seq 100); do
  [[ -f "$state/server.env" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$run/server.log" >&2; echo "demo server did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -f "$state/server.env" ]] || { echo "demo server did not start in time" >&2; exit 1; }
# shellcheck source=/dev/null
. "$state/server.env"
sed 's/^/  /' "$run/server.log"

echo "== account service"
# The demo game's id and key at the account service are settings of this run folder: made once,
# kept in files only this user can read, handed to the service and to the game's SDK resources,
# and never printed.
account="$run/account"
mkdir -p "$account"
chmod 700 "$account"
if [[ ! -s "$account/game.json" ]]; then
  (umask 077 && python3 -c 'import json, secrets, uuid
print(json.dumps({"gameId": str(uuid.uuid4()), "gameKey": secrets.token_hex(16)}))' >"$account/game.json")
fi
(umask 077 && python3 - "$account/game.json" "$account/config.json" <<'PY'
import json, sys
game = json.load(open(sys.argv[1]))
config = {"games": [{"gameid": game["gameId"], "key": game["gameKey"], "name": "Wrenfel Demo"}]}
json.dump(config, open(sys.argv[2], "w"))
PY
)
# It prints its port on standard output once it listens, and logs on standard error.
rm -f "$account/cert.pem" "$account/port"
"$DEMO_ACCOUNT_SERVER" --config "$account/config.json" --data "$account/data" --cert "$account/cert.pem" \
  >"$account/port" 2>"$account/server.log" &
account_pid=$!
account_port=
for _ in $(seq 100); do
  account_port="$(head -n 1 "$account/port" 2>/dev/null)"
  [[ "$account_port" =~ ^[0-9]+$ ]] && break
  account_port=
  kill -0 "$account_pid" 2>/dev/null || { cat "$account/server.log" >&2; echo "account service did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$account_port" && -s "$account/cert.pem" ]] || { echo "account service did not start in time" >&2; exit 1; }
account_url="https://127.0.0.1:$account_port"
echo "  account service $account_url, the demo game registered"
# HTTPS trusts both servers' certificates.
cat "$DEMO_CA_BUNDLE" "$account/cert.pem" >"$run/ca-bundle.pem"

# The SDK layer's resources: the facade's account service settings, the bridge's settings asset
# (a rewarded video unit, and the game at the service), and the Java layer's settings for the
# player (the app, its data folder and the game centre's player).
mkdir -p "$run/resources" "$run/java/app-data"
(umask 077 && python3 - "$account/game.json" "$account_url" "$run/resources" <<'PY'
import json, os, sys
game = json.load(open(sys.argv[1]))
resources = sys.argv[3]
def write(name, value):
    path = os.path.join(resources, name)
    with open(path, "w") as f:
        json.dump(value, f, indent=2)
    os.chmod(path, 0o600)
write("SdkFucSettings.json", {"gameId": game["gameId"], "gameKey": game["gameKey"], "serviceBase": sys.argv[2]})
write("AdManagerSettings.json", {"AndroidVideoID": ["demo-rewarded-video"], "AndroidGameId": game["gameId"],
                                 "AndroidGameSecret": game["gameKey"]})
PY
)
cat >"$run/java/standin.properties" <<EOF
app.packageName=org.wrenfel.demo
app.dataFolder=$run/java/app-data
login.userId=demo-player-1
login.userName=Demo Player
EOF

# The analytics start probes the hosts in this order; the fast one is last, so only its speed
# can make it win, and the first (the down host) is the fallback.
for channel_template in Default Drq; do
  mkdir -p "$run/resources/Analytics"
  sed -e "s/@ANALYTICS_FALLBACK@/$DEMO_ANALYTICS_DOWN/" -e "s/@ANALYTICS_DOWN@/$DEMO_ANALYTICS_DOWN/" \
      -e "s/@ANALYTICS_SLOW@/$DEMO_ANALYTICS_SLOW/" -e "s/@ANALYTICS_FAST@/$DEMO_ANALYTICS_FAST/" \
      "$here/resources/Analytics/Default.json.in" >"$run/resources/Analytics/$channel_template.json"
done

player_args=(--data "$run/data" --shipped "$run/shipped" --resources "$run/resources"
             --content-server "$DEMO_CONTENT_URL" --ca-bundle "$run/ca-bundle.pem" --rate 60
             --java-settings "$run/java/standin.properties")
limit=()
if [[ ! -t 0 ]]; then
  player_args+=(--yes)
  limit=(timeout --signal=TERM --kill-after=5 "${DEMO_RUN_SECONDS:-120}")
fi

status=0
rm -rf "$run/data"
for attempt in first second; do
  echo "== $attempt run"
  set +e
  "${limit[@]}" "$DEMO_PLAYER" "${player_args[@]}" "$@"
  code=$?
  set -e
  echo "== $attempt run ended with status $code"
  if [[ $code -ne 0 ]]; then
    status=$code
    break
  fi
done

stop_servers
echo "== demo server"
sed -n '/^analytics /p;/^content server answered/,$p' "$run/server.log" | sed 's/^/  /'
exit "$status"
