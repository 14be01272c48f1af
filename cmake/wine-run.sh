#!/usr/bin/env bash
# Runs a Windows test program under Wine with a private prefix inside the build folder, no display
# unless CARVISK_WINE_KEEP_DISPLAY is set (windows need one: Wine has no headless window driver here).
# A 32-bit program needs a kernel that runs 32-bit ELF (Wine's 32-bit loader is one); where the kernel
# lacks that, the test exits with 77, which CTest reports as skipped, never as passed.
set -euo pipefail
exe="$1"
build_dir="$PWD"
while [ ! -f "$build_dir/CMakeCache.txt" ] && [ "$build_dir" != "/" ]; do build_dir=$(dirname "$build_dir"); done
[ -f "$build_dir/CMakeCache.txt" ] || build_dir="$PWD"

# A 32-bit program: so the file says; a test program that was not built (a machine that cannot run
# 32-bit programs builds only the deliverables of the 32-bit build) is known by the build's compiler.
is_i386() {
  if [ -f "$exe" ]; then
    objdump -f "$exe" 2>/dev/null | grep -q 'pei-i386'
  else
    grep -qs '^CMAKE_TOOLCHAIN_FILE:.*toolchain-mingw-i686' "$build_dir/CMakeCache.txt"
  fi
}

if is_i386; then
  # An emulated i386 (qemu-user through binfmt_misc) starts ld.so but cannot run Wine: treat it as
  # no 32-bit support rather than hang.
  # CARVISK_I386_RUNNER=qemu plays a kernel without 32-bit support, as cmake/run-i386.sh does.
  if ! "$(dirname "$0")/native-i386.sh"; then
    echo "SKIPPED: this kernel cannot run 32-bit programs, so 32-bit Wine cannot start"
    echo "SKIPPED: this kernel cannot run 32-bit programs, so 32-bit Wine cannot start" >&2
    exit 77
  fi
  loader=wine
  arch=win32
else
  loader=/usr/lib/wine/wine64
  [ -x "$loader" ] || loader=wine64
  arch=win64
fi

# Programs with windows get a prefix of their own: a Wine session started without a display (by the
# other tests) cannot open windows, and every client of that session's server would share it.
prefix_name=wineprefix
[ -n "${CARVISK_WINE_KEEP_DISPLAY:-}" ] && prefix_name=wineprefix-display
# A test that checks what a program leaves in its prefix (an installer) names a prefix of its own.
export WINEPREFIX="${CARVISK_WINE_PREFIX:-$build_dir/$prefix_name}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# A test that opens windows runs under Xvfb and asks to keep its display.
if [ -z "${CARVISK_WINE_KEEP_DISPLAY:-}" ]; then unset DISPLAY WAYLAND_DISPLAY; fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Serialise the first boot of the prefix when ctest runs tests in parallel.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || WINEARCH=$arch "$loader" wineboot --init >/dev/null 2>&1 || true
  flock -u 9
fi
if [ -n "${CARVISK_WINE_KEEP_DISPLAY:-}" ]; then
  # The session belongs to this display, which ends with the run: end the session with it.
  status=0
  "$loader" "$@" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  exit "$status"
fi
exec "$loader" "$@"
