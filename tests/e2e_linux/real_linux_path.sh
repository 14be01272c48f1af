#!/usr/bin/env bash
# The real Linux path, end to end: simulated cards served as files by carvisk_card_fuse, each put
# behind a loop device (direct I/O, so every sector command reaches the firmware model), partitioned
# like a real card and formatted with ext4, then read by `carvisk` through the native backend.
# Every acquisition is held against the same command run in the in-process simulated world, and the
# drive's command log shows which exchange reached the card.
#
# usage: real_linux_path.sh BIN_DIR     exit 0 passed, 1 failed, 77 skipped (cannot run here)
source "$(dirname "$0")/script_start.sh"

[[ -c /dev/fuse ]] || skip "no /dev/fuse"
for tool in losetup partx mkfs.ext4 e2fsck mount umount mountpoint fusermount3 blockdev dd cmp od timeout stat; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (fuse3, e2fsprogs, util-linux)"
done
grep -qw ext4 /proc/filesystems || skip "the kernel has no ext4"
[[ -x $bin/carvisk_card_fuse ]] || skip "carvisk_card_fuse was not built (libfuse3 not found)"
for program in carvisk carvisk_e2e_drive_info carvisk_e2e_card_answers; do
  [[ -x $bin/$program ]] || fail "$bin/$program is missing"
done

readonly card_bytes=$((256 << 20))
readonly card_sectors=$((card_bytes / 512))
# The partition starts at 8 MiB: the sector exchange's answer addresses (headers at 0..3, detail
# sectors at (i + 1) * 256 + 0x81..0x83) stay below it for up to 63 detail sectors per kind, so even a
# kernel read during special mode never lands on file system data.
readonly part_start=16384

work=$(mktemp -d /tmp/carvisk-e2e.XXXXXX)
cards=$work/cards
mkdir -p "$cards"
daemon_pid=""
loops=()
mounts=()

# Always runs: unmount, detach, stop the daemon, and fail the run if anything is left behind.
teardown() {
  local status=$? leftover=0 i
  set +e
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    mountpoint -q "${mounts[i]}" && timeout 20 umount "${mounts[i]}"
  done
  for i in "${loops[@]}"; do losetup -d "$i" 2>/dev/null; done
  # A detached loop device lets go of its file once its last user has closed it.
  for _ in $(seq 40); do
    losetup -l -n -O BACK-FILE 2>/dev/null | grep -qF "$cards/" || break
    sleep 0.05
  done
  if [[ -n $daemon_pid ]]; then
    for _ in $(seq 20); do
      mountpoint -q "$cards" || break
      fusermount3 -u "$cards" 2>/dev/null && break
      sleep 0.1
    done
    for _ in $(seq 20); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$daemon_pid" 2>/dev/null; then
      echo "LEFTOVER: the card daemon did not exit within 2 s of its unmount" >&2
      leftover=1
      kill -TERM "$daemon_pid"; sleep 1; kill -KILL "$daemon_pid" 2>/dev/null
      fusermount3 -uz "$cards" 2>/dev/null
    fi
    wait "$daemon_pid"
    local daemon_status=$?
    if [[ $daemon_status -ne 0 && $leftover -eq 0 ]]; then
      echo "FAILED: the card daemon exited with status $daemon_status:" >&2
      cat "$work/daemon.log" >&2
      leftover=1
    fi
  fi
  if losetup -l -n -O BACK-FILE 2>/dev/null | grep -qF "$cards/"; then
    echo "LEFTOVER: loop devices still attached to $cards" >&2
    leftover=1
  fi
  if grep -qF " $work" /proc/self/mountinfo; then
    echo "LEFTOVER: mounts below $work" >&2
    leftover=1
  else
    rm -rf "$work"
  fi
  if [[ $leftover -ne 0 && $status -eq 0 ]]; then status=1; fi
  exit "$status"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP

# --- the world ----------------------------------------------------------------------------------

# write_world FILE WITH_LOGS: healthy card E, replay card R (E's answers, but a file answer window
# that holds nothing), and cards that fail: foreign F, never ready N, wrong kind W, no signature S.
write_world() {
  local file=$1 with_logs=$2
  drive() {  # name card-json [more drive keys]
    local log=""
    [[ $with_logs == 1 ]] && log="\"commandLog\": \"${1,,}.log\", "
    printf '    {"name": "%s:", "fileSystem": "ext4", %s%s"card": %s}' "$1" "$log" "${3:+$3, }" "$2"
  }
  local replay=""
  if [[ -f $work/answers/k1.hdr ]]; then
    replay='{"capacity": '$card_bytes', "replay": {"kinds": ['
    for k in 0 1 2 3; do
      replay+='{"kind": '$k', "header": "answers/k'$k'.hdr", "detail": "answers/k'$k'.det", "window": "answers/silent.win"}'
      [[ $k -lt 3 ]] && replay+=', '
    done
    replay+=']}}'
  fi
  {
    echo '{"drives": ['
    drive E '{"capacity": '$card_bytes', "busyAnswers": 2, "header": {"powerCycleCount": 4711, "clientMark": "E2E"},
              "geometry": {"totalVBCountOfFlash": 1200, "gapOffset": 300, "gapNumber": 4, "globalReadCount": true},
              "tables": {"seed": 7, "runtimeBad": 9, "uncorrectable": 2}}'
    if [[ -n $replay ]]; then echo ','; drive R "$replay"; fi
    echo ','; drive F '{"capacity": '$card_bytes', "foreign": true}'
    echo ','; drive N '{"capacity": '$card_bytes', "faults": {"neverReady": true}}'
    echo ','; drive W '{"capacity": '$card_bytes', "faults": {"wrongKind": true}}'
    echo ','; drive S '{"capacity": '$card_bytes', "faults": {"noSignature": true}}'
    # Two processes at once: every command slowed down so that the readings overlap.
    echo ','; drive P '{"capacity": '$card_bytes', "busyAnswers": 1, "geometry": {"totalVBCountOfFlash": 6000}}' '"latencyMs": 40'
    echo ']}'
  } >"$file"
}

mkdir -p "$work/answers"
write_world "$work/world.json" 1
"$bin/carvisk_e2e_card_answers" "$work/world.json" E: "$work/answers"
head -c 512 /dev/zero >"$work/answers/silent.win"
write_world "$work/world.json" 1
write_world "$work/reference.json" 0  # the in-process world: same cards, no shared logs

# Configurations: the demo one (SMART version 2) and the same with SMART version 3.
config_ini=$(cd "$(dirname "$0")/../../demo" && pwd)/config.ini
sed 's/SMART Version Support = 2;/SMART Version Support = 3;/' "$config_ini" >"$work/v3.ini"
grep -q 'SMART Version Support = 3;' "$work/v3.ini" || fail "cannot make the SMART version 3 configuration"
"$bin/carvisk" config encode "$config_ini" "$work/v2.cfg" >/dev/null
"$bin/carvisk" config encode "$work/v3.ini" "$work/v3.cfg" >/dev/null

# --- the daemon and the cards --------------------------------------------------------------------

"$bin/carvisk_card_fuse" "$work/world.json" "$cards" -f -s >"$work/daemon.log" 2>&1 &
daemon_pid=$!
for _ in $(seq 100); do
  [[ -e $cards/E ]] && break
  kill -0 "$daemon_pid" 2>/dev/null || { cat "$work/daemon.log" >&2; fail "the card daemon did not start"; }
  sleep 0.05
done
[[ -e $cards/E ]] || fail "the card files did not appear within 5 s"
[[ $(stat -c %s "$cards/E") -eq $card_bytes ]] || fail "card file E has the wrong size"

# attach NAME: a loop device with direct I/O over card NAME; sets `loop`.
attach() {
  loop=$(losetup --find --show --direct-io=on --partscan "$cards/$1")
  loops+=("$loop")
  [[ $(cat "/sys/block/${loop#/dev/}/loop/dio") == 1 ]] || fail "$loop has no direct I/O"
}

# partition NAME: one primary partition from 8 MiB on, like a card from the shop, written through the
# card file; the boot code area gets random bytes so sector 0 checks compare something real.
le32() {
  local v=$1 i
  for i in 0 8 16 24; do printf "\\x$(printf %02x $(((v >> i) & 255)))"; done
}
partition() {
  { head -c 440 /dev/urandom; head -c 4 /dev/urandom; printf '\x00\x00'
    printf '\x00\xfe\xff\xff\x83\xfe\xff\xff'; le32 $part_start; le32 $((card_sectors - part_start))
    head -c 48 /dev/zero; printf '\x55\xaa'; } >"$work/$1.mbr"
  dd if="$work/$1.mbr" of="$cards/$1" bs=512 count=1 conv=notrunc status=none
}

# partition_node LOOP: the first partition's device (added with partx where the kernel reads no tables).
partition_node() {
  [[ -b ${1}p1 ]] || partx -a "$1"
  for _ in $(seq 40); do [[ -b ${1}p1 ]] && break; sleep 0.05; done
  [[ -b ${1}p1 ]] || fail "no partition device for $1"
  part=${1}p1
}

sector0_is() {  # LOOP FILE COUNT: the first COUNT sectors read from the device equal FILE
  dd if="$1" bs=512 count="$3" iflag=direct status=none | cmp -s - "$2"
}

# acquire OUT DRIVE OPTIONS...: `carvisk read` through the native backend (no CARVISK_SIM).
acquire() {
  local out=$1
  shift
  set +e
  env -u CARVISK_SIM "$bin/carvisk" read "$@" >"$out" 2>"$out.err"
  echo $? >"$out.status"
  set -e
}
# reference OUT OPTIONS...: the same command on drive E: of the in-process world.
reference() {
  local out=$1
  shift
  CARVISK_SIM="$work/reference.json" "$bin/carvisk" read E: "$@" >"$out" || fail "reference reading failed: $*"
}
expect_same_report() {  # NAME REAL REFERENCE
  [[ $(cat "$2.status") == 0 ]] || { cat "$2.err" >&2; fail "$1: the reading failed"; }
  diff -u "$3" "$2" >&2 || fail "$1: the report differs from the simulated world's"
  pass "$1: report equals the simulated world's"
}
log_count() {  # LOG WHAT MODE: entries of that command in that card mode
  awk -v what="$2" -v mode="$3" '$1 == what && $4 == mode' "$1" | wc -l
}

# --- E: healthy card, ext4 on its partition -------------------------------------------------------

partition E
attach E
disk_e=$loop
partition_node "$disk_e"
part_e=$part
mkfs.ext4 -q -F -b 4096 -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$part_e"
mkdir -p "$work/e-fs"
mount -t ext4 "$part_e" "$work/e-fs"
mounts+=("$work/e-fs")
head -c 65536 /dev/urandom >"$work/canary"
cp "$work/canary" "$work/e-fs/canary"
sync

probe() {  # DRIVE: key=value lines of a drive information refresh
  env -u CARVISK_SIM "$bin/carvisk_e2e_drive_info" "$1" >"$work/probe.txt"
}
value() { sed -n "s/^$1=//p" "$work/probe.txt"; }
expect_value() {  # KEY EXPECTED WHAT
  [[ $(value "$1") == "$2" ]] || { cat "$work/probe.txt" >&2; fail "$3: $1 is '$(value "$1")', expected '$2'"; }
}

probe "$part_e"
read -r blocks fragment free available < <(stat -f -c '%b %S %f %a' "$work/e-fs")
expect_value backend native "drive information"
expect_value fileSystem ext4 "drive information"
expect_value mounted 1 "drive information"
expect_value readOnly 0 "drive information"
expect_value volumeInfoValid 1 "drive information"
expect_value freeSpaceValid 1 "drive information"
expect_value totalBytes $((blocks * fragment)) "drive information"
expect_value totalFreeBytes $((free * fragment)) "drive information"
expect_value freeBytesToCaller $((available * fragment)) "drive information"
expect_value mediumSize "$(blockdev --getsize64 "$disk_e")" "drive information"
pass "drive information of a mounted ext4 card"

mount -o remount,ro "$work/e-fs"
probe "$part_e"
expect_value readOnly 1 "read-only drive information"
expect_value mounted 1 "read-only drive information"
: >"$work/e.log"
acquire "$work/ro.txt" "$part_e" --config "$work/v3.cfg"
[[ $(cat "$work/ro.txt.status") != 0 ]] && grep -q '0xA000' "$work/ro.txt.err" ||
  fail "SMART version 3 on a read-only volume: expected error 0xA000, got: $(cat "$work/ro.txt.err")"
[[ $(log_count "$work/e.log" 'WRITE(10)' 0) -eq 0 ]] || fail "a read-only volume was written to"
mount -o remount,rw "$work/e-fs"
pass "read-only volume refused for the file exchange, nothing written"

# Sector exchange on the partition the file system is mounted from.
: >"$work/e.log"
acquire "$work/v2.txt" "$part_e" --smart-version 2 --config "$work/v2.cfg"
reference "$work/v2.ref" --smart-version 2 --config "$work/v2.cfg"
expect_same_report "sector exchange" "$work/v2.txt" "$work/v2.ref"
[[ $(log_count "$work/e.log" 'READ(10)' 2) -gt 0 ]] || fail "sector exchange: no read reached the card in mode 2"
[[ $(log_count "$work/e.log" 'WRITE(10)' 3) -eq 0 ]] || fail "sector exchange: the card saw mode 3"

# The same on the whole disk, the name a card reader's device has.
acquire "$work/disk.txt" "$disk_e" --smart-version 2 --config "$work/v2.cfg"
expect_same_report "sector exchange on the whole disk" "$work/disk.txt" "$work/v2.ref"

# File exchange: SMART version 3 from the configuration file.
: >"$work/e.log"
acquire "$work/v3.txt" "$part_e" --config "$work/v3.cfg"
reference "$work/v3.ref" --config "$work/v3.cfg"
expect_same_report "file exchange" "$work/v3.txt" "$work/v3.ref"
[[ $(log_count "$work/e.log" 'WRITE(10)' 3) -gt 0 ]] || fail "file exchange: no write reached the card in mode 3"
[[ $(log_count "$work/e.log" 'READ(10)' 3) -gt 0 ]] || fail "file exchange: the answer was not read from the card"
[[ $(log_count "$work/e.log" 'READ(10)' 2) -eq 0 ]] || fail "file exchange: the sector exchange ran as well"
[[ ! -e $work/e-fs/SmartFile4730.txt ]] || fail "file exchange: the exchange file was left on the card"
pass "file exchange answered inside the file system's writes"

# A card that plants a link at the exchange file's name: the link is not the exchange's to remove, so
# it stays, the sector exchange reads the card, and the link's target (here a file on the card, as
# root it could be any file) keeps its bytes.
mkdir -p "$work/e-fs/keep"
head -c 8192 /dev/urandom >"$work/victim"
cp "$work/victim" "$work/e-fs/keep/victim"
ln -s "$work/e-fs/keep/victim" "$work/e-fs/SmartFile4730.txt"
sync
acquire "$work/link.txt" "$part_e" --config "$work/v3.cfg"
expect_same_report "file exchange past a planted link" "$work/link.txt" "$work/v3.ref"
cmp -s "$work/victim" "$work/e-fs/keep/victim" || fail "planted link: the file it points to was written"
[[ -L $work/e-fs/SmartFile4730.txt ]] || fail "planted link: removed from the card"
rm -r "$work/e-fs/keep" "$work/e-fs/SmartFile4730.txt"
pass "file exchange past a planted link: link and target kept"

# The user's own file of that name on the card: kept byte for byte, and the sector exchange reads.
head -c 5000 /dev/urandom >"$work/own"
cp "$work/own" "$work/e-fs/SmartFile4730.txt"
sync
acquire "$work/own.txt" "$part_e" --config "$work/v3.cfg"
expect_same_report "file exchange past the card's own file" "$work/own.txt" "$work/v3.ref"
cmp -s "$work/own" "$work/e-fs/SmartFile4730.txt" || fail "the card's own SmartFile4730.txt changed or went"
rm "$work/e-fs/SmartFile4730.txt"
pass "file exchange past the card's own file: kept"

# A folder of the system disk bound over the card's mount point: nothing in it is made, read or
# removed (its file of that name keeps its bytes), and the sector exchange reads the card.
mkdir -p "$work/system-side"
head -c 5000 /dev/urandom >"$work/system-side/SmartFile4730.txt"
cp "$work/system-side/SmartFile4730.txt" "$work/system.ref"
mount --bind "$work/system-side" "$work/e-fs"
acquire "$work/bound.txt" "$part_e" --config "$work/v3.cfg"
umount "$work/e-fs"
expect_same_report "file exchange under a folder bound over the card" "$work/bound.txt" "$work/v3.ref"
cmp -s "$work/system.ref" "$work/system-side/SmartFile4730.txt" || fail "the bound folder's file changed or went"
[[ $(ls "$work/system-side") == SmartFile4730.txt ]] || fail "files were made in the bound folder: $(ls "$work/system-side")"
[[ ! -e $work/e-fs/SmartFile4730.txt ]] || fail "an exchange file was left on the card"
pass "file exchange under a folder bound over the card: that folder untouched"

sector0_is "$disk_e" "$work/E.mbr" 1 || fail "card E: sector 0 (partition table) changed"
pass "card E: sector 0 unchanged after every acquisition"

# The file system survived the special modes.
umount "$work/e-fs"
e2fsck -f -n "$part_e" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt" >&2; fail "e2fsck found damage on card E"; }
mount -t ext4 "$part_e" "$work/e-fs"
cmp -s "$work/canary" "$work/e-fs/canary" || fail "card E: a file's contents changed"
umount "$work/e-fs"
probe "$part_e"
[[ $(value mounted) != 1 ]] || fail "drive information after unmount: still reported mounted"
expect_value fileSystem "No FS" "drive information after unmount"
pass "card E: file system intact, unmounted state reported"

# --- P: two readings of one card at once ----------------------------------------------------------

# Two `carvisk read` on one loop device at the same time: the volume lock serializes them or one is
# refused with its error; a reading that succeeds reports what a reading alone reports; sectors 0..7
# stay as they were (equal sectors 1..3 also mean that the card left its special mode) and a third
# reading succeeds. The lock on Linux is advisory (flock): a reading that cannot take it is refused
# (0x2003) before it writes anything; CARVISK_E2E_TWO_READINGS=0 leaves this part out.
if [[ ${CARVISK_E2E_TWO_READINGS:-1} == 1 ]]; then
  partition P
  attach P
  disk_p=$loop
  dd if="$disk_p" bs=512 count=8 iflag=direct status=none >"$work/P.head"
  acquire "$work/p1.txt" "$disk_p" --smart-version 2 --config "$work/v2.cfg" &
  first_pid=$!
  acquire "$work/p2.txt" "$disk_p" --smart-version 2 --config "$work/v2.cfg" &
  wait "$first_pid" "$!"
  sector0_is "$disk_p" "$work/P.head" 8 || fail "two readings at once: sectors 0..7 changed"
  acquire "$work/p3.txt" "$disk_p" --smart-version 2 --config "$work/v2.cfg"
  [[ $(cat "$work/p3.txt.status") == 0 ]] || fail "two readings at once: the third reading failed: $(cat "$work/p3.txt.err")"
  sector0_is "$disk_p" "$work/P.head" 8 || fail "two readings at once: sectors 0..7 changed by the third reading"
  successes=0
  for run in p1 p2; do
    if [[ $(cat "$work/$run.txt.status") == 0 ]]; then
      successes=$((successes + 1))
      diff -u "$work/p3.txt" "$work/$run.txt" >&2 || fail "two readings at once: $run reported other values than a reading alone"
    elif ! grep -Eqi 'lock|in use' "$work/$run.txt.err"; then
      fail "two readings at once: $run failed with another error than the volume lock's: $(cat "$work/$run.txt.err")"
    fi
  done
  [[ $successes -ge 1 ]] || fail "two readings at once: neither succeeded: $(cat "$work/p1.txt.err" "$work/p2.txt.err")"
  pass "two readings at once: $successes succeeded, sectors 0..7 unchanged, a third reading succeeded"
fi

# --- R: the card does not answer the file, the sector exchange steps in -------------------------

partition R
attach R
disk_r=$loop
partition_node "$disk_r"
part_r=$part
mkfs.ext4 -q -F -b 4096 -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$part_r"
mkdir -p "$work/r-fs"
mount -t ext4 "$part_r" "$work/r-fs"
mounts+=("$work/r-fs")
sync
: >"$work/r.log"
acquire "$work/fallback.txt" "$part_r" --config "$work/v3.cfg"
expect_same_report "fallback to the sector exchange" "$work/fallback.txt" "$work/v3.ref"
last_mode3=$(awk '$1 == "WRITE(10)" && $4 == 3 {n = NR} END {print n + 0}' "$work/r.log")
first_mode2=$(awk '$1 == "READ(10)" && $4 == 2 {print NR; exit}' "$work/r.log")
[[ $last_mode3 -gt 0 && -n $first_mode2 && $first_mode2 -gt $last_mode3 ]] ||
  fail "fallback: expected the file request in mode 3 and then sector reads in mode 2"
[[ ! -e $work/r-fs/SmartFile4730.txt ]] || fail "fallback: the exchange file was left on the card"
sector0_is "$disk_r" "$work/R.mbr" 1 || fail "card R: sector 0 changed"
pass "fallback: file request unanswered, sector exchange read the card"

# --- failure sweep: sector 0 (and the sectors the headers are read from) survive byte for byte ------

expected_failure() {
  case $1 in
    F) echo 0x3000 ;;  # foreign firmware: the command sectors are stored, no header comes back
    N) echo 0x3005 ;;  # never ready: the bounded busy wait gives up
    W) echo 0x3001 ;;  # the answer names another kind
    S) echo 0x3000 ;;  # headers without their signature
  esac
}
for card in F N W S; do
  attach "$card"
  head -c 4096 /dev/urandom >"$work/$card.head"
  dd if="$work/$card.head" of="$loop" bs=4096 count=1 oflag=direct conv=notrunc status=none
  acquire "$work/$card.txt" "$loop" --smart-version 2 --config "$work/v2.cfg"
  code=$(expected_failure "$card")
  [[ $(cat "$work/$card.txt.status") != 0 ]] || fail "card $card: the reading did not fail"
  grep -q "error $code " "$work/$card.txt.err" || fail "card $card: expected error $code, got: $(cat "$work/$card.txt.err")"
  # Sectors 1 to 3 read as headers while a card stays in special mode: equal data means it left it.
  sector0_is "$loop" "$work/$card.head" 8 || fail "card $card: sectors 0..7 changed after the failed reading"
  pass "card $card: failed with $code, sectors 0..7 unchanged, card back in normal mode"
done

echo "PASSED"
