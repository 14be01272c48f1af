#!/usr/bin/env bash
# tessaly --help, --version and a mistyped option answer on a machine without a display (no DISPLAY,
# no WAYLAND_DISPLAY, QT_QPA_PLATFORM unset), as help2man and a user over ssh run them: their text
# and exit status, no Qt platform error.
# Usage: help_without_display.sh TESSALY
set -euo pipefail
tessaly=$1

fail() { echo "FAIL: $*" >&2; exit 1; }
run() {
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tessaly" "$@" 2>&1) && rc=0 || rc=$?
}

# arguments|exit status|a line of what it prints
cases=(
  "--help|0|Usage: .*tessaly \[options\]"
  "-h|0|  --screenshot <file> "
  "--version|0|^tessaly [0-9]+\.[0-9]+\.[0-9]+$"
  "--no-such-option|1|Unknown option 'no-such-option'"
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments status pattern <<<"$case"
  run "$arguments"
  [ "$rc" -eq "$status" ] || fail "tessaly $arguments exited $rc, not $status: $out"
  grep -qE -- "$pattern" <<<"$out" || fail "tessaly $arguments did not print /$pattern/: $out"
  ! grep -qi 'qt.qpa\|could not connect to display' <<<"$out" || fail "tessaly $arguments looked for a display: $out"
done
echo "tessaly answers --help, --version and a mistyped option without a display"
