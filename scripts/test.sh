#!/usr/bin/env bash
# Installs what is missing, builds both architectures and runs every test under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/host.sh"

"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" x86 x64

jobs=$(nproc)
status=0
ctest --preset x64 -j "$jobs" || status=1
if host_runs_32bit; then
  ctest --preset x86 -j "$jobs" || status=1
else
  echo "test.sh: this machine cannot run 32-bit programs; the x86 build was compiled and its code tested in the x64 build"
fi
exit $status
