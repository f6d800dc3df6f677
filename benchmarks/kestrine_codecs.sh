#!/usr/bin/env bash
# Throughput of Kestrine's Base64, quoted-printable, Crypto and MSCrypto round trips on
# 10 MB (or the size in MB given) against Crypto++'s own filters where it has them, and
# 10,000 short Crypto encryptions from one thread and from four against Crypto++'s
# LegacyEncryptor, in one build (default build/x64):
#   benchmarks/kestrine_codecs.sh [BUILD_DIR] [MEGABYTES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/x64}" && pwd)
cmake --build "$build" --target kestrine-codecs-bench >/dev/null
"$build/wine-run" "$build/benchmarks/kestrine-codecs-bench.exe" "${2:-10}"
