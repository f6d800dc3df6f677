#!/usr/bin/env bash
# Builds the dependencies (when the cache lacks them) and the project for one or both
# architectures:   scripts/build.sh [x86|x64]...   (default: both)
# VLN_OTHER_ARCH_TESTS=OFF leaves out the tests of deliverables that ship for the other
# architecture only (the test command sets it where both builds' tests run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x86 x64)
for arch in "${archs[@]}"; do
  case "$arch" in
    x86) triple=i686 ;;
    x64) triple=x86_64 ;;
    *) echo "build.sh: unknown architecture $arch" >&2; exit 2 ;;
  esac
  deps_file=$("$root/scripts/deps.sh" "$triple")
  cmake --preset "$arch" -DVLN_DEPS_FILE="$deps_file" -DVLN_OTHER_ARCH_TESTS="${VLN_OTHER_ARCH_TESTS:-ON}" >/dev/null
  cmake --build --preset "$arch" -j "$(nproc)"
done
