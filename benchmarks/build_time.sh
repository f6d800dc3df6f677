#!/usr/bin/env bash
# Cold compile time with and without the precompiled system headers, side by side: two
# build folders of the current commit, configured alike but for VLN_PCH, built at the
# same time on the same cores without any compiler cache, so that both see the same load.
#   benchmarks/build_time.sh [x64|x86] [CORES] [NINJA TARGET...]
#   e.g. benchmarks/build_time.sh x64 0,1 components/all devices/all
# CORES (taskset list, default 0,1: a 2-core CI machine) are shared by the two builds,
# each with as many jobs as cores; the ratio is the figure, the times are each about
# twice what one build alone would take.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-x64}; cores=${2:-0,1}; shift 2 || shift $#
case "$arch" in x86) triple=i686 ;; x64) triple=x86_64 ;; *) echo "unknown architecture $arch" >&2; exit 2 ;; esac
jobs=$(( $(tr ',' '\n' <<<"$cores" | wc -l) ))
work=$(mktemp -d /tmp/vln-build-time.XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/src"
deps_file=$("$root/scripts/deps.sh" "$triple")
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
for pch in ON OFF; do
  cmake -S "$work/src" -B "$work/pch-$pch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$work/src/cmake/toolchain-$triple-mingw.cmake" \
        -DVLN_DEPS_FILE="$deps_file" -DVLN_PCH=$pch >/dev/null
done
echo "load before: $(cat /proc/loadavg)"
for pch in ON OFF; do
  (
    started=$(date +%s%N)
    taskset -c "$cores" ninja -C "$work/pch-$pch" -j "$jobs" "$@" >"$work/pch-$pch.log" 2>&1 || { echo "PCH $pch: build failed"; tail "$work/pch-$pch.log"; }
    tenths=$(( ($(date +%s%N) - started) / 100000000 ))
    printf 'PCH %-3s %6d.%d s\n' "$pch" $((tenths / 10)) $((tenths % 10))
  ) &
done
wait
echo "load after: $(cat /proc/loadavg)"
