#!/usr/bin/env bash
# The demo: builds the demo content, starts the demo server on 127.0.0.1, and starts the game
# headless in the player twice: first on a fresh data folder (the catalog update, the confirmed
# download, the package extraction and update), then again with everything in place, which goes
# straight through. Stops the server and exits with the first failing run's status, or 0.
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
stop_server() {
  if [[ -n "${server_pid:-}" ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=
}
trap stop_server EXIT
for _ in $(seq 100); do
  [[ -f "$state/server.env" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$run/server.log" >&2; echo "demo server did not start" >&2; exit 1; }
  sleep 0.1
done
[[ -f "$state/server.env" ]] || { echo "demo server did not start in time" >&2; exit 1; }
# shellcheck source=/dev/null
. "$state/server.env"
sed 's/^/  /' "$run/server.log"

# The analytics start probes the hosts in this order; the fast one is last, so only its speed
# can make it win, and the first (the down host) is the fallback.
for channel_template in Default Drq; do
  mkdir -p "$run/resources/Analytics"
  sed -e "s/@ANALYTICS_FALLBACK@/$DEMO_ANALYTICS_DOWN/" -e "s/@ANALYTICS_DOWN@/$DEMO_ANALYTICS_DOWN/" \
      -e "s/@ANALYTICS_SLOW@/$DEMO_ANALYTICS_SLOW/" -e "s/@ANALYTICS_FAST@/$DEMO_ANALYTICS_FAST/" \
      "$here/resources/Analytics/Default.json.in" >"$run/resources/Analytics/$channel_template.json"
done

player_args=(--data "$run/data" --shipped "$run/shipped" --resources "$run/resources"
             --content-server "$DEMO_CONTENT_URL" --ca-bundle "$DEMO_CA_BUNDLE" --rate 60)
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

stop_server
echo "== demo server"
sed -n '/^analytics /p;/^content server answered/,$p' "$run/server.log" | sed 's/^/  /'
exit "$status"
