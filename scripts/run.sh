#!/usr/bin/env bash
# The main job: builds everything, starts a stand-in ZTR server over https on a free
# local port with print jobs waiting, and runs the web client's core (the console
# harness) under Wine against it with the test CA as its trust store: register, two
# poll cycles that find jobs, unregister. Then shows what the server received and the
# client's log.
#
#   scripts/run.sh --tray   runs the real tray client (vlwebclient.exe) instead, on the
#                           Wine rig's Xvfb display: the window comes forward on the
#                           job-release page and a screenshot is written to
#                           build/x64/vlwebclient-demo.png (see scripts/tray_demo.py)
set -euo pipefail
mode=${1:-}
case "$mode" in ""|--tray) ;; *) echo "usage: scripts/run.sh [--tray]" >&2; exit 2;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" x86 x64 >/dev/null

wine_run=$root/build/x64/wine-run
"$root/testing/wine/rig.sh" start "$wine_run" >/dev/null
trap '"$root/testing/wine/rig.sh" stop "$wine_run" >/dev/null' EXIT

if [ "$mode" = --tray ]; then
  python3 "$root/testing/peers/run_with_peers.py" --ztr --ztr-default-take jobs --ztr-client-id LAB-07-demo -- \
    python3 "$root/scripts/tray_demo.py" "$wine_run" "$root/build/x64" "$root/build/x64/vlwebclient-demo.png"
  exit $?
fi

python3 "$root/testing/peers/run_with_peers.py" --ztr --ztr-default-take jobs --ztr-client-id LAB-07-demo -- bash -c '
  value() { sed -n "s/^$1=//p" "$VLN_PEERS_FILE"; }
  url="https://localhost:$(value ztr_https)"
  echo "== vlpoll $url /LocationID Library /Cycles 2"
  VLWEBCLIENT_DEBUG=1 "$0" "$1" "$url" /LocationID Library /CAFile "$(value ca)" /Cycles 2; status=$?
  source "$0" --env
  echo "== requests the server received"
  requests=$(value ztr_https_requests); requests=${requests#Z:}; requests=${requests//\\//}
  cut -f1 "$requests"
  echo "== the client log (.vlwebclient.log in the Wine user profile)"
  cat "$WINEPREFIX/drive_c/users/$(id -un)/.vlwebclient.log"
  exit $status' "$wine_run" "$root/build/x64/client/popup/windows/vlpoll.exe"
