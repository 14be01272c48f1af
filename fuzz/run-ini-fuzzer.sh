#!/usr/bin/env bash
# Builds the INI loader fuzz target with clang and runs it for a bounded time.
# Usage: fuzz/run-ini-fuzzer.sh [seconds (default 60)] [build folder (default build/fuzz)]
set -euo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${2:-$root/build/fuzz}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" --target ini_loader_fuzzer -j2

# Seeds: plain UTF-16LE configuration texts (first byte FF, so they are read unscrambled).
corpus="$build/ini_corpus"
mkdir -p "$corpus"
for seed in "$root"/tests/cli/data/sample_utf16le.ini; do
  [ -f "$seed" ] && cp "$seed" "$corpus/"
done
if command -v iconv >/dev/null && [ -f "$root/demo/config.ini" ]; then
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$root/demo/config.ini"; } > "$corpus/demo_config.ini"
fi

exec "$build/ini_loader_fuzzer" -max_total_time="$seconds" -dict="$here/ini.dict" -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix="$build/" "$corpus"
