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
import json, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = entry["file"]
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
