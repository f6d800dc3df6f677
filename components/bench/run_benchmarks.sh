#!/usr/bin/env bash
# Runs Kestrine's benchmarks in a build's Wine prefix (default build/x64), registering
# the build's Kestrine.dll there first:
#   components/bench/run_benchmarks.sh [BUILD_DIR] [BASELINE_KESTRINE_DLL]
# dictionary.vbs: Kestrine.Dictionary against Scripting.Dictionary (BENCH_KEYS keys,
# best of BENCH_ROUNDS rounds);
# textform.vbs: writing and parsing 1 MB and 10 MB text forms;
# smtp.vbs: SMTPMailer messages per second and a 10 MB body, to the stand-in SMTP sink.
# xmlform_bench.py: writing and reading 1 MB and 10 MB XML documents: XML put, teardown,
# the text form's parse of the same collection and memory, each read in a process of its
# own, with a baseline DLL (an earlier build of the same architecture) side by side when
# one is given; and the parser alone (xml-parse-bench: SAX2 scan, DOM build and teardown).
# textform_steps.py: a flat and a nested text form load at 1 MB and 10 MB, its steps timed
# apart (the script's building of the text, the load, the write, the release), beside the
# baseline DLL when one is given.
# textform_memory.py: the peak memory of text form loads (flat, one big value, a value
# 98 dictionaries deep, a text of "=" signs) over the text's size, at 1 and 6 million
# characters, each in a process of its own, beside the baseline DLL when one is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/x64}" && pwd)
python3 "$root/testing/scripts/run_script_tests.py" --wine-run "$build/wine-run" \
  --register "$build/components/Kestrine.dll"
for bench in dictionary textform; do
  echo "== $bench"
  script="$root/components/bench/$bench.vbs"
  # cscript reads a leading "/" as a switch: hand it the Windows path (drive Z:).
  "$build/wine-run" cscript //nologo "Z:${script//\//\\}"
done
echo "== xmlform"
cmake --build "$build" --target xml-parse-bench >/dev/null
python3 "$root/components/bench/xmlform_bench.py" --wine-run "$build/wine-run" \
  --dll "$build/components/Kestrine.dll" ${2:+--baseline "$2"} \
  --parse-bench "$build/components/bench/xml-parse-bench.exe"
echo "== textform steps"
python3 "$root/components/bench/textform_steps.py" --wine-run "$build/wine-run" \
  --dll "$build/components/Kestrine.dll" ${2:+--baseline "$2"}
echo "== textform memory"
python3 "$root/components/bench/textform_memory.py" --wine-run "$build/wine-run" \
  --dll "$build/components/Kestrine.dll" ${2:+--baseline "$2"}
echo "== smtp"
script="$root/components/bench/smtp.vbs"
python3 "$root/testing/peers/run_with_peers.py" --smtp -- \
  "$build/wine-run" cscript //nologo "Z:${script//\//\\}"
