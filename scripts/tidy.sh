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
mapfile -t files < <(python3 - "$build/compile_commands.json" <<'PY'
import json, os, re, sys
seen = set()
def sources(f):
    # A unity build's file only includes the target's sources: check those, each as itself (clang-tidy
    # takes their flags from their neighbours in the database).
    if "/Unity/unity_" not in f:
        return [f]
    return re.findall(r'#include "([^"]+\.cpp)"', open(f).read())
for entry in json.load(open(sys.argv[1])):
    for f in sources(entry["file"]):
        f = os.path.normpath(f)
        if "/tests/" in f or "/bench/" in f or "/fuzz/" in f or "googletest" in f or "_autogen/" in f or f in seen:
            continue
        seen.add(f)
        print(f)
PY
)
echo "tidy: ${#files[@]} files"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=1
grep -E "(warning|error):" "$log" | sort -u || true
if [ $status -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean"
