#!/usr/bin/env bash
# Builds every fuzz target with clang and runs each for a given time with bounded memory, so an
# allocation sized by input beyond what the input can justify is a finding.
# Usage: fuzz/run-all-fuzzers.sh [seconds per target (default 300)] [build folder (default build/fuzz)] [TARGET...]
# Without TARGET names every target runs; e.g. `fuzz/run-all-fuzzers.sh 60 build/fuzz vendor_reader`
# runs only the vendor reader target.
# Each target starts from its committed corpus (fuzz/corpus/TARGET, copied: new inputs stay in the
# build folder). Inputs that make a target fail are copied to fuzz/crashes/TARGET, to be committed:
# the replay test runs them in every build.
set -uo pipefail
seconds="${1:-300}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${2:-$root/build/fuzz}"
targets=(csd world_loader config ini_loader smart_answer acquisition vendor_reader usb_reader health_record)
[ $# -gt 2 ] && targets=("${@:3}")

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null || exit 1
cmake --build "$build" -j2 --target "${targets[@]/%/_fuzzer}" || exit 1

status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  cp -n "$here/corpus/$target"/* "$corpus/" 2>/dev/null
  extra=()
  [ -f "$here/$target.dict" ] && extra+=(-dict="$here/$target.dict")
  [ "$target" = ini_loader ] && extra+=(-dict="$here/ini.dict")
  echo "== $target: ${seconds}s"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=64 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus" 2>"$build/$target.log"
  rc=$?
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^stat::peak_rss_mb' "$build/$target.log" |
    sed "s/^/$target: /"
  if compgen -G "$artifacts/*" >/dev/null; then
    mkdir -p "$here/crashes/$target"
    cp "$artifacts"/* "$here/crashes/$target/"
    echo "$target: FAILED (rc $rc): inputs copied to fuzz/crashes/$target"
    status=1
  elif [ $rc -ne 0 ]; then
    echo "$target: libFuzzer ended with rc $rc; see $build/$target.log"
    status=1
  fi
done
exit $status
