#!/usr/bin/env bash
# A reading waits for a busy card (the card emulator behind a loop device, served by
# carvisk_card_fuse) while its command sector stands on the card:
#  - `carvisk recover` on the same card is refused by the reading's claim and deletes no journal;
#  - the card is swapped for another (the loop device moved to another place of the card file, as a
#    reader sees a new medium): the other card keeps its sector 0, the reading says the card changed
#    and keeps its journal, and with the first card back `recover` puts it right.
#
# usage: card_swap.sh BIN_DIR     exit 0 passed, 1 failed, 77 skipped (cannot run here)
source "$(dirname "$0")/script_start.sh"
[[ -c /dev/fuse ]] || skip "no /dev/fuse"
for tool in losetup fusermount3 mountpoint python3 dd cmp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (fuse3, util-linux)"
done
[[ -x $bin/carvisk_card_fuse ]] || skip "carvisk_card_fuse was not built (libfuse3 not found)"

readonly card_bytes=$((256 << 20)) seen_bytes=$((64 << 20)) other_card=$((128 << 20))
work=$(mktemp -d /tmp/carvisk-swap.XXXXXX)
cards=$work/cards
mkdir -p "$cards" "$work/journal"
daemon_pid="" loop="" reading=""
teardown() {
  local status=$?
  set +e
  [[ -n $reading ]] && { kill "$reading" 2>/dev/null; wait "$reading" 2>/dev/null; }
  [[ -n $loop ]] && losetup -d "$loop"
  for _ in $(seq 40); do losetup -l -n -O BACK-FILE | grep -qF "$cards/" || break; sleep 0.05; done
  if [[ -n $daemon_pid ]]; then
    for _ in $(seq 20); do fusermount3 -u "$cards" 2>/dev/null && break; sleep 0.1; done
    kill "$daemon_pid" 2>/dev/null
    wait "$daemon_pid" 2>/dev/null
  fi
  mountpoint -q "$cards" && fusermount3 -uz "$cards"
  rm -rf "$work"
  exit "$status"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP

# Card A answers busy for about three seconds before each header.
cat >"$work/world.json" <<EOF
{"drives": [{"name": "A:", "fileSystem": "ext4", "latencyMs": 20,
             "card": {"capacity": $card_bytes, "busyAnswers": 100, "geometry": {"totalVBCountOfFlash": 600}}}]}
EOF
"$bin/carvisk" config encode "$(dirname "$0")/../../demo/config.ini" "$work/v2.cfg" >/dev/null
"$bin/carvisk_card_fuse" "$work/world.json" "$cards" -f -s >"$work/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do [[ -e $cards/A ]] && break; sleep 0.05; done
[[ -e $cards/A ]] || { cat "$work/daemon.log" >&2; fail "the card file did not appear"; }

# Each card its own partition table: A at the start of the file, B further on.
head -c 512 /dev/urandom >"$work/A.mbr"
head -c $((1 << 20)) /dev/urandom >"$work/B.head"
dd if="$work/A.mbr" of="$cards/A" conv=notrunc status=none
dd if="$work/B.head" of="$cards/A" bs=1M seek=$((other_card >> 20)) conv=notrunc status=none
loop=$(losetup --find --show --direct-io=on --sizelimit $seen_bytes "$cards/A")

# move_to OFFSET: the loop device reads the card file from OFFSET on (same size): a medium change.
move_to() {
  python3 - "$loop" "$1" <<'EOF'
import fcntl, struct, sys
LOOP_SET_STATUS64, LOOP_GET_STATUS64 = 0x4C04, 0x4C05
with open(sys.argv[1], "rb") as loop:
    info = bytearray(232)
    fcntl.ioctl(loop, LOOP_GET_STATUS64, info)
    struct.pack_into("=Q", info, 24, int(sys.argv[2]))
    fcntl.ioctl(loop, LOOP_SET_STATUS64, info)
EOF
}
sector0_of_a() { dd if="$cards/A" bs=512 count=1 status=none | cmp -s - "$work/A.mbr"; }
b_untouched() { dd if="$cards/A" bs=1M skip=$((other_card >> 20)) count=1 status=none | cmp -s - "$work/B.head"; }
carvisk() { env -u CARVISK_SIM "$bin/carvisk" "$@"; }
# start_reading: a reading in the background, returned once its journal is written (the command
# sector goes out next, then the busy wait).
start_reading() {
  set +e
  carvisk read "$loop" --smart-version 2 --config "$work/v2.cfg" --journal "$work/journal" \
    >"$work/read.txt" 2>"$work/read.err" &
  reading=$!
  set -e
  for _ in $(seq 100); do [[ -n $(ls "$work/journal") ]] && return; sleep 0.05; done
  fail "the reading wrote no journal: $(cat "$work/read.err")"
}
finish_reading() {
  local status=0
  wait "$reading" || status=$?
  reading=""
  return "$status"
}

# --- recover during a reading --------------------------------------------------------------------
start_reading
sleep 0.3
set +e
carvisk recover "$loop" --config "$work/v2.cfg" --journal "$work/journal" >"$work/recover.txt" 2>&1
recover_status=$?
set -e
[[ $recover_status -ne 0 ]] || fail "recover during a reading succeeded: $(cat "$work/recover.txt")"
grep -q 'in use' "$work/recover.txt" || fail "recover during a reading: no 'in use' reason: $(cat "$work/recover.txt")"
[[ -n $(ls "$work/journal") ]] || fail "recover deleted the running reading's journal"
finish_reading || fail "the reading failed: $(cat "$work/read.err")"
[[ -z $(ls "$work/journal") ]] || fail "the reading left its journal"
sector0_of_a || fail "card A's sector 0 changed"
pass "recover during a reading: refused (in use), the journal kept, the reading succeeded"

# --- the card swapped while the reading waits ------------------------------------------------------
start_reading
sleep 0.5
move_to $other_card
if finish_reading; then fail "the reading of a swapped card succeeded"; fi
grep -q 'error 0xA001 ' "$work/read.err" || fail "swapped card: expected 0xA001, got: $(cat "$work/read.err")"
b_untouched || fail "swapped card: card B's sectors changed"
[[ -n $(ls "$work/journal") ]] || fail "swapped card: the journal was discarded"
pass "card swapped during a reading: card B untouched, 0xA001, the journal kept"

# recover refuses card B, then puts card A right once it is back.
set +e
carvisk recover "$loop" --config "$work/v2.cfg" --journal "$work/journal" >"$work/recover-b.txt" 2>&1
[[ $? -ne 0 ]] || fail "recover wrote over card B: $(cat "$work/recover-b.txt")"
set -e
b_untouched || fail "recover on card B: card B's sectors changed"
[[ -n $(ls "$work/journal") ]] || fail "recover on card B: the journal was deleted"
move_to 0
carvisk recover "$loop" --config "$work/v2.cfg" --journal "$work/journal" >"$work/recover-a.txt" 2>&1 ||
  fail "recover of card A failed: $(cat "$work/recover-a.txt")"
[[ -z $(ls "$work/journal") ]] || fail "recover of card A left the journal"
sector0_of_a || fail "recover of card A: its sector 0 changed"
b_untouched || fail "recover of card A: card B's sectors changed"
carvisk read "$loop" --smart-version 2 --config "$work/v2.cfg" --journal "$work/journal" >/dev/null 2>"$work/again.err" ||
  fail "card A after recover: the reading failed: $(cat "$work/again.err")"
sector0_of_a || fail "card A after its reading: sector 0 changed"
pass "recover: card B refused, card A put right and read again, both whole"
echo "PASSED"
