#!/usr/bin/env bash
# Runs a 32-bit x86 Linux program: directly where the kernel starts 32-bit programs, else under
# qemu-i386 (user-mode emulation, Debian qemu-user). CARVISK_I386_RUNNER=qemu forces the emulator,
# =direct the kernel.
set -euo pipefail
runner="${CARVISK_I386_RUNNER:-}"
if [ -z "$runner" ]; then
  if /lib/ld-linux.so.2 --version >/dev/null 2>&1; then runner=direct; else runner=qemu; fi
fi
if [ "$runner" = direct ]; then
  exec "$@"
fi
if ! command -v qemu-i386 >/dev/null 2>&1; then
  echo "run-i386: this kernel cannot start 32-bit programs and qemu-i386 is missing (install qemu-user)" >&2
  exit 1
fi
exec qemu-i386 "$@"
