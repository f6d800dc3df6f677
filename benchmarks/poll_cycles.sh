#!/usr/bin/env bash
# 100 poll cycles of the web client's core against the stand-in ZTR server over https:
# session resumption seen by the server, private bytes and handles at cycle 10 and at
# cycle 100, CPU time per cycle.   benchmarks/poll_cycles.sh [cycles]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cycles=${1:-100}
"$root/scripts/build.sh" x64 >/dev/null
wine_run=$root/build/x64/wine-run
"$root/testing/wine/rig.sh" start "$wine_run" >/dev/null
trap '"$root/testing/wine/rig.sh" stop "$wine_run" >/dev/null' EXIT

python3 "$root/testing/peers/run_with_peers.py" --ztr -- bash -c '
  value() { sed -n "s/^$1=//p" "$VLN_PEERS_FILE"; }
  "$0" "$1" "https://localhost:$(value ztr_https)" "$(value ca)" "$2" 10 || exit 1
  requests=$(value ztr_https_requests); requests=${requests#Z:}; requests=${requests//\\//}
  total=$(wc -l < "$requests"); resumed=$(grep -c "reused=1$" "$requests" || true)
  # The first connection and the exit unregistration (a connector of its own) run full
  # handshakes; every other one should resume.
  echo "connections: $total, resumed sessions: $resumed (expected: $((total - 2)))"' \
  "$wine_run" "$root/build/x64/client/popup/windows/vlpoll_bench.exe" "$cycles"
