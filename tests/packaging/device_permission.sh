#!/usr/bin/env bash
# An unprivileged user reading a root-owned device node (a loop device, root:disk 0660, as udev
# leaves a card reader's disk without the rule) is told which permission is missing; the same user
# in group disk gets past the open.
set -euo pipefail
carvisk=$1

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "needs root to make a device node"
command -v losetup >/dev/null && command -v setpriv >/dev/null || skip "losetup and setpriv (util-linux) needed"
getent group disk >/dev/null || skip "no group disk"

# In memory: an image on the system's own disk rests on it, and would be refused as the system's.
work=$(mktemp -d -p /dev/shm)
loop=
cleanup() {
  [ -z "$loop" ] || losetup -d "$loop" || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0755 "$work"
truncate -s 16M "$work/card.img"
loop=$(losetup --find --show "$work/card.img" 2>/dev/null) || { loop=; skip "no loop device available"; }
chown root:disk "$loop"
chmod 0660 "$loop"
# The user needs to reach the program: a copy in the world-readable work folder.
install -m 0755 "$carvisk" "$work/carvisk"
source "$(dirname "$0")/../support/readable_lsan_suppressions.sh"
readable_lsan_suppressions "$work"
cd "$work"
unset CARVISK_SIM

# A home of the user's own for the journal: the test's home lies in the build folder, which the user
# may not reach (a clone in /root).
mkdir -p "$work/home"
chown nobody "$work/home"
as_nobody() {
  HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache" setpriv --reuid=nobody --regid="$(id -g nobody)" "$@"
}

status=0
out=$(as_nobody --clear-groups "$work/carvisk" read "$loop" 2>&1) || status=$?
expected="permission denied opening $loop: add the user to group disk or install the udev rule"
[ "$status" -eq 2 ] || fail "exit status $status, output: $out"
grep -qF -- "$expected" <<<"$out" || fail "no permission message in: $out"
echo "without group disk: $out"

out=$(as_nobody --groups disk "$work/carvisk" read "$loop" 2>&1) || true
if grep -qi "permission denied" <<<"$out"; then fail "group disk still refused: $out"; fi
echo "with group disk: $out"
