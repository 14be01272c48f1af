# Sourced by the real-path scripts: their verdict words, exit codes (0 passed, 1 failed, 77 skipped)
# and BIN_DIR, the one argument; root is needed for loop devices and mounts.
set -euo pipefail

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

[[ $# -eq 1 ]] || { echo "usage: $0 BIN_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
[[ $(id -u) -eq 0 ]] || skip "needs root (loop devices and mounts)"
[[ -c /dev/loop-control ]] || skip "no loop devices (/dev/loop-control missing)"
