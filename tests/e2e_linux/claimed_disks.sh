#!/usr/bin/env bash
# Write only where asked, on real loop devices: a card's disk that something else uses is refused
# before anything is written, with the reason, whatever this process's mount table shows; a disk the
# running system rests on is refused through any loop device over it. Every card image and every
# disk read here is byte-identical afterwards. The cards are plain images (no firmware): a reading
# that is let through stores its command sectors and must put sector 0 back itself.
#
# usage: claimed_disks.sh BIN_DIR     exit 0 passed, 1 failed, 77 skipped (cannot run here)
source "$(dirname "$0")/script_start.sh"
for tool in losetup partx mke2fs mkfs.ext4 mount umount unshare mknod python3 cmp dd stat timeout; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (util-linux, e2fsprogs)"
done
grep -qw ext4 /proc/filesystems || skip "the kernel has no ext4"
# Everything mounted here vanishes with this private mount namespace, whatever happens.
if [[ -z ${CARVISK_CLAIM_PRIVATE:-} ]]; then
  CARVISK_CLAIM_PRIVATE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

# The images live in memory: a file on the system's own disk would rest on it, and be refused.
work=$(mktemp -d /dev/shm/carvisk-claim.XXXXXX)
loops=()
holders=()
teardown() {
  local status=$? pid loop
  set +e
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  umount -R "$work/mnt" 2>/dev/null
  for ((i = ${#loops[@]} - 1; i >= 0; i--)); do losetup -d "${loops[i]}" 2>/dev/null; done
  rm -rf "$work"
  exit "$status"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$work/mnt" "$work/journal"

le32() {
  local v=$1 i
  for i in 0 8 16 24; do printf "\\x$(printf %02x $(((v >> i) & 255)))"; done
}
# make_card NAME: a 16 MiB image with one partition from 1 MiB on and random boot code, attached
# with its partition; sets card (the disk) and part (its partition).
make_card() {
  local image=$work/$1.img
  head -c $((16 << 20)) /dev/zero >"$image"
  { head -c 446 /dev/urandom; printf '\x00\xfe\xff\xff\x83\xfe\xff\xff'; le32 2048; le32 $((32768 - 2048))
    head -c 48 /dev/zero; printf '\x55\xaa'; } | dd of="$image" conv=notrunc status=none
  card=$(losetup --find --show --partscan "$image")
  loops+=("$card")
  [[ -b ${card}p1 ]] || partx -a "$card" 2>/dev/null || true
  for _ in $(seq 40); do [[ -b ${card}p1 ]] && break; sleep 0.05; done
  [[ -b ${card}p1 ]] || fail "no partition device for $card"
  part=${card}p1
  cp "$image" "$image.orig"
}
# attach FILE [losetup options]: sets loop.
attach() {
  loop=$(losetup --find --show "$@")
  loops+=("$loop")
}
keep_images() {  # what the images hold now is what they must hold at the next check
  local image
  sync
  for image in "$work"/*.img; do cp "$image" "$image.orig"; done
}
untouched() {  # every card image as it was made (or kept)
  local image
  for image in "$work"/*.img; do
    sync
    cmp -s "$image" "$image.orig" || fail "$1: $(basename "$image") changed"
  done
}
# hold NAME COMMAND...: runs COMMAND in the background until the end, once it wrote $work/NAME.ready.
hold() {
  local name=$1
  shift
  "$@" &
  holders+=("$!")
  for _ in $(seq 100); do
    if [[ -e $work/$name.ready ]]; then
      keep_images
      return
    fi
    sleep 0.05
  done
  fail "$name: the holder did not start"
}
release() {  # ends the holders, and waits until the card is free again
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
  holders=()
  rm -f "$work"/*.ready
  for _ in $(seq 100); do
    python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL))' "$card_a" 2>/dev/null && return
    sleep 0.05
  done
  fail "the card stayed in use after its holders ended"
}
# An flock on DEVICE, as a reading takes it on the disk's kernel node.
lock_holder() {
  exec python3 -c 'import fcntl, sys, time
f = open(sys.argv[1])
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(600)' "$1" "$2"
}
# An exclusive opener of DEVICE, as the kernel's users of a disk are (btrfs, md, dm, swap, carvisk).
exclusive_opener() {
  exec python3 -c 'import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL)
open(sys.argv[2], "w").close()
time.sleep(600)' "$1" "$2"
}
# A mount in a mount namespace of its own, which this one never sees.
mounted_elsewhere() {  # DEVICE READY
  exec unshare -m --propagation private sh -c "mount -o ro '$1' '$work/mnt' && touch '$2' && exec sleep 600"
}
carvisk_read() {  # OUT DEVICE: `carvisk read` through the native backend
  set +e
  env -u CARVISK_SIM "$bin/carvisk" read "$2" --smart-version 2 --journal "$work/journal" >"$1" 2>"$1.err"
  echo $? >"$1.status"
  set -e
}
expect_refused() {  # NAME OUT CODE REASON
  [[ $(cat "$2.status") != 0 ]] || fail "$1: the reading was not refused"
  grep -q "error $3 " "$2.err" || fail "$1: expected error $3, got: $(cat "$2.err")"
  grep -Eq "$4" "$2.err" || fail "$1: the refusal does not say '$4': $(cat "$2.err")"
  untouched "$1"
  pass "$1: refused with $3 ($4), every image unchanged"
}

make_card A
card_a=$card part_a=$part

# A card nothing else uses is read (and, having no firmware, fails) with sector 0 put back.
carvisk_read "$work/free.txt" "$card_a"
grep -q 'error 0x3000 ' "$work/free.txt.err" || fail "free card: expected 0x3000, got: $(cat "$work/free.txt.err")"
untouched "free card"
[[ -z $(ls "$work/journal") ]] || fail "free card: a journal was left"
pass "free card: read, sector 0 put back, no journal left"

# A partition mounted only in another mount namespace: the scan here sees nothing mounted.
mkfs.ext4 -q -F "$part_a"
hold ns mounted_elsewhere "$part_a" "$work/ns.ready"
! grep -q " $part_a " /proc/self/mountinfo || fail "the other namespace's mount shows here"
carvisk_read "$work/ns.txt" "$card_a"
expect_refused "partition mounted in another mount namespace (disk)" "$work/ns.txt" 0x100C "in use"
carvisk_read "$work/ns-part.txt" "$part_a"
expect_refused "partition mounted in another mount namespace (partition)" "$work/ns-part.txt" 0x100C "in use"
release

# The whole disk held by another exclusive opener: a btrfs or RAID member, swap, another reading.
hold excl exclusive_opener "$card_a" "$work/excl.ready"
carvisk_read "$work/excl.txt" "$card_a"
expect_refused "disk held by another exclusive opener" "$work/excl.txt" 0x100C "in use"
# The same through a second device node of the same device: the kernel's claim knows no names.
read -r major minor < <(stat -c '%t %T' "$card_a")
mknod "$work/second-node" b $((16#$major)) $((16#$minor))
carvisk_read "$work/second.txt" "$work/second-node"
expect_refused "disk held, read through a second device node" "$work/second.txt" 0x100C "in use"
release

# The card's partition as the external journal of another file system, mounted elsewhere.
mke2fs -q -F -O journal_dev -b 4096 "$part_a"
head -c $((32 << 20)) /dev/zero >"$work/data.fs"
attach "$work/data.fs"
mkfs.ext4 -q -F -b 4096 -J device="$part_a" "$loop"
hold journal mounted_elsewhere "$loop" "$work/journal.ready"
carvisk_read "$work/journal.txt" "$card_a"
expect_refused "partition used as another file system's external journal" "$work/journal.txt" 0x100C "in use"
release

# A loop device stacked on the card's partition: the kernel keeps no claim for it.
attach "$part_a"
stacked=$loop
carvisk_read "$work/stacked.txt" "$card_a"
expect_refused "loop device stacked on the card's partition" "$work/stacked.txt" 0x100C "stacked on"
losetup -d "$stacked"

# The card's own file system mounted here (the file exchange's case): the disk is held by the lock
# on its kernel node, so another reader of that lock, through any node, is refused.
mkfs.ext4 -q -F "$part_a"
mount -o ro "$part_a" "$work/mnt"
hold lock lock_holder "$card_a" "$work/lock.ready"
carvisk_read "$work/lock.txt" "$work/second-node"
expect_refused "own file system mounted, the disk's lock held, read through a second node" "$work/lock.txt" 0x100C "another reading"
umount "$work/mnt"
release

# --- the running system's disk, through loop devices over it ---------------------------------------

# What this machine lets us reach: a loop device over a file on the root file system always; over
# the root disk itself (at offset 0 and at the root partition's) where the disk may be opened.
specs=(file)
root_source=$(findmnt -n -o SOURCE / 2>/dev/null || true)
root_disk=""
if [[ -b $root_source ]]; then
  root_disk=$root_source offset=0
  if [[ -e /sys/class/block/$(basename "$root_source")/partition ]]; then
    root_disk=/dev/$(basename "$(dirname "$(readlink -f "/sys/class/block/$(basename "$root_source")")")")
    offset=$(($(cat "/sys/class/block/$(basename "$root_source")/start") * 512))
  fi
  if head_before=$(dd if="$root_disk" bs=512 count=64 status=none 2>/dev/null | md5sum) && [[ ${PIPESTATUS[0]} -eq 0 ]]; then
    specs+=(0 "$offset")
  else
    echo "note: $root_disk cannot be opened here; the loop devices over the root disk itself are left out"
    root_disk=""
  fi
fi
for spec in "${specs[@]}"; do
  if [[ $spec == file ]]; then
    image=$(mktemp /var/tmp/carvisk-on-root.XXXXXX)
    head -c $((4 << 20)) /dev/zero >"$image"
    attach "$image"
    what="a loop device over a file on the root file system"
  else
    attach --read-only --offset "$spec" "$root_disk"
    what="a loop device over the root disk at offset $spec"
  fi
  carvisk_read "$work/root.txt" "$loop"
  [[ $(cat "$work/root.txt.status") != 0 ]] && grep -q 'error 0x100B ' "$work/root.txt.err" ||
    fail "$what: expected 0x100B, got: $(cat "$work/root.txt.err")"
  [[ $("$bin/carvisk" system-disk "$loop") == system ]] || fail "$what: system-disk does not say system"
  losetup -d "$loop"
  if [[ $spec == file ]]; then
    cmp -s "$image" <(head -c $((4 << 20)) /dev/zero) || fail "$what: the file was written"
    rm -f "$image"
  fi
  pass "$what: refused as the system's"
done
if [[ -n $root_disk ]]; then
  [[ $(dd if="$root_disk" bs=512 count=64 status=none | md5sum) == "$head_before" ]] ||
    fail "the root disk's first sectors changed"
fi

# A disk used only in another mount namespace, as a container's host root disk is seen from inside
# the container, is the system's as far as the udev helper can tell.
hold host mounted_elsewhere "$part_a" "$work/host.ready"
[[ $("$bin/carvisk" system-disk "$card_a") == system ]] ||
  fail "a disk mounted only in another namespace: system-disk does not say system"
release
[[ $("$bin/carvisk" system-disk "$card_a") == "not system" ]] || fail "a free card: system-disk says system"
pass "system-disk: a disk mounted only in another namespace is the system's, a free card is not"

untouched "the end"
echo "PASSED"
