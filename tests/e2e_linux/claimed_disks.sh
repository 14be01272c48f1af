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

source "$(dirname "$0")/loop_disks.sh"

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

# A loop device with nothing behind it is an empty drive: said so, not a failed transfer.
empty=$(losetup --find)
carvisk_read "$work/empty.txt" "$empty"
[[ $(cat "$work/empty.txt.status") == 2 ]] && grep -q 'error 0x100D .*No medium in the drive' "$work/empty.txt.err" ||
  fail "an unattached loop device: expected 0x100D and exit 2, got $(cat "$work/empty.txt.status"): $(cat "$work/empty.txt.err")"
pass "an unattached loop device: no medium, exit 2"

untouched "the end"
echo "PASSED"
