#!/usr/bin/env bash
# Benchmark: EnumJobs XML of the spooler bridge for growing job queues from the stand-in
# spooler, each size in a fresh process, under Wine in the x64 build's prefix.
#   benchmarks/agent_enumjobs.sh [jobs ...]     (default: 1000 2500 5000 10000 20000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/x64
cmake --build "$build" -j4 --target agent_enumjobs_bench agent_for_tests standin_winspool >/dev/null
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 2500 5000 10000 20000)
cd "$build/agent/cpp/tests"
for jobs in "${sizes[@]}"; do
  VLN_DLL_OVERRIDES=winspool.drv=n "$build/wine-run" agent_enumjobs_bench.exe "$jobs" 7 | tr -d '\r'
done
