#!/usr/bin/env bash
# Builds the vendor reader fuzz target with clang and runs it for a bounded time.
# Usage: fuzz/run-vendor-reader-fuzzer.sh [seconds (default 60)] [build folder (default build/fuzz)]
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
build="${2:-$(dirname "$here")/build/fuzz}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target vendor_reader_fuzzer -j2

corpus="$build/vendor_reader_corpus"
mkdir -p "$corpus"
# Seeds: a detail record naming CMD17 no response, and a card operation sequence.
printf '\x00\x00\x00\xf0\x00\x00\x00\x00\x00\x00\x00\x00\x11\x01\x03' > "$corpus/detail"
printf '\x02\x00\x00\x01\x00\x00\x03\x00' > "$corpus/operations"
exec "$build/vendor_reader_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$build/" "$corpus"
