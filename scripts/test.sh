#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test under Wine, and
# the macOS tools' tests against their Linux stand-ins.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/host.sh"

"$root/scripts/bootstrap.sh"
# Each deliverable is tested in the architectures it ships for; where 32-bit programs
# cannot run, the x86 deliverables are tested in the x64 build instead.
VLN_OTHER_ARCH_TESTS=OFF "$root/scripts/build.sh" x86
if host_runs_32bit; then
  VLN_OTHER_ARCH_TESTS=OFF "$root/scripts/build.sh" x64
else
  VLN_OTHER_ARCH_TESTS=ON "$root/scripts/build.sh" x64
fi

# Most tests wait on Wine and on simulated peers more than they compute.
jobs=$(( $(nproc) * 2 ))
status=0
# Output also goes to logs, from which the closing count is taken.
macos_log=$(mktemp)
ctest_log=$(mktemp)
trap 'rm -f "$macos_log" "$ctest_log"' EXIT
logged() {
  local log=$1
  shift
  "$@" 2>&1 | tee -a "$log"
  return "${PIPESTATUS[0]}"
}

# The macOS tools, built for Linux against the project's stand-in frameworks.
logged "$macos_log" "$root/testing/macos/run_tests.py" || status=1
logged "$ctest_log" ctest --preset x64 -j "$jobs" || status=1
if host_runs_32bit; then
  logged "$ctest_log" ctest --preset x86 -j "$jobs" || status=1
else
  echo "test.sh: this machine cannot run 32-bit programs; the x86 build was compiled and its deliverables tested in the x64 build"
fi
# ctest ends with "... tests passed, F tests failed out of T", the macOS tools' runner with
# "P passed, F failed".
{
  grep -E 'tests failed out of [0-9]+$' "$ctest_log" || true
  grep -E '^[0-9]+ passed, [0-9]+ failed$' "$macos_log" | tail -n 1 || true
} | awk '/tests failed out of/ { passed += $NF - $(NF-5); failed += $(NF-5); next }
         { passed += $1; failed += $3 }
         END { printf "%d passed, %d failed\n", passed, failed }'
exit $status
