#!/usr/bin/env bash
# Runs clang-tidy (the repository's .clang-tidy) over every source of the deliverables and the
# simulated world in a configured build folder (default build/linux); any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: $build/compile_commands.json is missing; configure the build first" >&2
  exit 2
fi
# Each line: "file PATH" for a source, or "unity PATH COUNT" for a unity build's file.
mapfile -t entries < <(python3 - "$build/compile_commands.json" <<'PY'
import json, os, re, sys
seen = set()
def skipped(f):
    return "/tests/" in f or "/bench/" in f or "/fuzz/" in f or "googletest" in f or "_autogen/" in f
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
    if "/Unity/unity_" in f:
        # A unity build's file only includes the target's sources: one parse checks them all (their
        # heavy headers, CLI11's above all, cost seconds per parse).
        sources = [os.path.normpath(s) for s in re.findall(r'#include "([^"]+\.cpp)"', open(f).read())]
        sources = [s for s in sources if not skipped(s) and s not in seen]
        if sources:
            seen.update(sources)
            print("unity", f, len(sources))
        continue
    f = os.path.normpath(f)
    if skipped(f) or f in seen:
        continue
    seen.add(f)
    print("file", f)
PY
)
files=() unity=() count=0
for entry in "${entries[@]}"; do
  read -r kind path sources <<<"$entry"
  if [ "$kind" = unity ]; then
    unity+=("$path")
    count=$((count + sources))
  else
    files+=("$path")
    count=$((count + 1))
  fi
done
echo "tidy: $count files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# Unity files (most of the build) include .cpp files by design; every other check applies to what they
# include.
printf '%s\n' "${unity[@]}" | xargs -r -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet \
  --checks=-bugprone-suspicious-include >"$log" 2>&1 || status=1
printf '%s\n' "${files[@]}" | xargs -r -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet >>"$log" 2>&1 || status=1
grep -E "(warning|error):" "$log" | sort -u || true
if [ $status -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean"
