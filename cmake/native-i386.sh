#!/usr/bin/env bash
# Exits 0 when this machine starts 32-bit x86 programs itself (and so 32-bit Wine), 1 when it does not:
# the kernel lacks 32-bit support, an emulator (qemu-i386 through binfmt_misc) would start them, or
# CARVISK_I386_RUNNER=qemu plays a machine without 32-bit support on one that has it.
[ "${CARVISK_I386_RUNNER:-}" = qemu ] && exit 1
/lib/ld-linux.so.2 --version >/dev/null 2>&1 || exit 1
! grep -qs 'qemu-i386' /proc/sys/fs/binfmt_misc/* 2>/dev/null
