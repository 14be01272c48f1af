#!/usr/bin/env bash
# CARVISK_SIM switches a program to a simulated world only when the program has no more rights than
# whoever started it. Started by an ordinary user with CARVISK_SIM set, a plain copy of carvisk lists
# the world's drive; a set-user-ID copy and a copy with file capabilities ignore the variable.
# Arguments: CARVISK     exit 0 passed, 1 failed, 77 skipped
set -u
exe=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root to make set-user-ID and capability copies"
command -v setpriv > /dev/null || skip "setpriv is not installed (util-linux)"
# The copies run as nobody, who must reach them wherever the build lies (a clone in /root, say).
work=$(mktemp -d "${TMPDIR:-/tmp}/carvisk-privileged.XXXXXX") || fail "cannot make a work folder"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
source "$(dirname "$0")/../support/readable_lsan_suppressions.sh"
readable_lsan_suppressions "$work"
cat > "$work/world.json" <<'JSON'
{"drives": [{"name": "Q:", "card": {"capacity": 4194304}}]}
JSON
chmod 644 "$work/world.json"
findmnt -n -o OPTIONS --target "$work" | grep -qw nosuid && skip "$work is on a nosuid file system"

as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups env CARVISK_SIM="$work/world.json" "$@"; }
lists_world() { as_user "$1" scan 2>&1 | grep -q 'Q:'; }

install -m 755 "$exe" "$work/plain"
lists_world "$work/plain" || fail "an ordinary copy does not take the simulated world: $(as_user "$work/plain" scan 2>&1)"

install -m 4755 "$exe" "$work/setuid"
lists_world "$work/setuid" && fail "a set-user-ID copy took CARVISK_SIM from its caller"

if command -v setcap > /dev/null; then
  install -m 755 "$exe" "$work/capable"
  setcap cap_sys_rawio+ep "$work/capable" || skip "cannot set file capabilities here"
  lists_world "$work/capable" && fail "a copy with file capabilities took CARVISK_SIM from its caller"
fi
echo "simulated world ignored with raised rights: ok"
