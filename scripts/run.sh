#!/usr/bin/env bash
# The main job: builds everything, then shows the web client's transport at work
# against a local TLS server of its own (two HTTPS exchanges, the second resuming the
# first one's session), and prints the client's log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" x86 x64 >/dev/null

wine_run=$root/build/x64/wine-run
"$root/testing/wine/rig.sh" start "$wine_run" >/dev/null
trap '"$root/testing/wine/rig.sh" stop "$wine_run" >/dev/null' EXIT

python3 "$root/testing/peers/run_with_peers.py" --tls -- bash -c '
  port=$(sed -n "s/^good=//p" "$VLN_PEERS_FILE"); ca=$(sed -n "s/^ca=//p" "$VLN_PEERS_FILE")
  VLWEBCLIENT_DEBUG=1 "$0" "$1" localhost "$port" "$ca"; status=$?
  source "$0" --env
  echo "--- the client log, .vlwebclient.log in the Wine user profile ---"
  cat "$WINEPREFIX/drive_c/users/$(id -un)/.vlwebclient.log"
  exit $status' "$wine_run" "$root/build/x64/client/popup/windows/vlconncheck.exe"
