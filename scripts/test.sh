#!/usr/bin/env bash
# Installs what is missing, configures and builds every target, and runs every test:
# native (AddressSanitizer + UBSan), 32-bit Windows and 64-bit Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in linux windows windows64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
status=0
for preset in linux windows windows64; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j2 || status=1
done
exit $status
