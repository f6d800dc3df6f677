#!/usr/bin/env bash
# Runs Kestrine's benchmarks in a build's Wine prefix (default build/x64), registering
# the build's Kestrine.dll there first:
#   components/bench/run_benchmarks.sh [BUILD_DIR]
# dictionary.vbs: Kestrine.Dictionary against Scripting.Dictionary (BENCH_KEYS keys,
# best of BENCH_ROUNDS rounds);
# textform.vbs: writing and parsing 1 MB and 10 MB text forms;
# smtp.vbs: SMTPMailer messages per second and a 10 MB body, to the stand-in SMTP sink.
# xmlform.vbs: writing and reading 1 MB and 10 MB XML documents.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/x64}" && pwd)
python3 "$root/testing/scripts/run_script_tests.py" --wine-run "$build/wine-run" \
  --register "$build/components/Kestrine.dll"
for bench in dictionary textform xmlform; do
  echo "== $bench"
  script="$root/components/bench/$bench.vbs"
  # cscript reads a leading "/" as a switch: hand it the Windows path (drive Z:).
  "$build/wine-run" cscript //nologo "Z:${script//\//\\}"
done
echo "== smtp"
script="$root/components/bench/smtp.vbs"
python3 "$root/testing/peers/run_with_peers.py" --smtp -- \
  "$build/wine-run" cscript //nologo "Z:${script//\//\\}"
