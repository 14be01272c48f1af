#!/usr/bin/env bash
# Installs what is missing, configures and builds every target, and runs every test:
# clang-tidy over the Linux build, native (AddressSanitizer + UBSan), native 32-bit (UBSan; under
# qemu-i386 where the kernel cannot start 32-bit programs), 32-bit Windows and 64-bit Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for preset in linux linux32 windows windows64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
status=0
echo "== clang-tidy: linux"
bash scripts/tidy.sh build/linux || status=1
for preset in linux linux32 windows windows64; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j2 || status=1
done
exit $status
