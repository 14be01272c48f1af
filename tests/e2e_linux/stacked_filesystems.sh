#!/usr/bin/env bash
# Write only where asked, against the file systems that spread over more than one disk: a card whose
# partition is a member of a btrfs RAID1, or the external log of an XFS file system, is refused before
# anything is written, whether the mount names another disk or lies in another mount namespace. The
# kernel's claim of every member disk is what refuses it, not the mount table.
#
# usage: stacked_filesystems.sh BIN_DIR     exit 0 passed, 1 failed, 77 skipped (cannot run here)
source "$(dirname "$0")/script_start.sh"
for tool in losetup partx mkfs.btrfs mkfs.xfs mount umount unshare python3 cmp dd truncate; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (util-linux, btrfs-progs, xfsprogs)"
done
for fs in btrfs xfs; do
  grep -qw "$fs" /proc/filesystems || modprobe -q "$fs" 2>/dev/null || true
  grep -qw "$fs" /proc/filesystems || skip "the kernel has no $fs"
done
if [[ -z ${CARVISK_CLAIM_PRIVATE:-} ]]; then
  CARVISK_CLAIM_PRIVATE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/loop_disks.sh"

# Both file systems want room: btrfs a chunk of each kind per member, XFS a log of 64 MiB at least.
make_card A 128
card_a=$card part_a=$part
make_card B 128
part_b=$part

# btrfs RAID1 over both cards' partitions, mounted here by B: the mount table names only B.
mkfs.btrfs -q -f -m raid1 -d raid1 "$part_b" "$part_a" >/dev/null
mount -t btrfs -o "ro,device=$part_a" "$part_b" "$work/mnt"
grep -q " $part_a " /proc/self/mountinfo && fail "the mount table names the second member; the case is void"
keep_images
carvisk_read "$work/raid.txt" "$card_a"
expect_refused "btrfs RAID1 member the mount table does not name (disk)" "$work/raid.txt" 0x100C "in use"
carvisk_read "$work/raid-part.txt" "$part_a"
expect_refused "btrfs RAID1 member the mount table does not name (partition)" "$work/raid-part.txt" 0x100C "in use"
umount "$work/mnt"

# The same RAID1 mounted only in another mount namespace.
hold raid mounted_elsewhere "$part_b" "$work/raid.ready" "ro,device=$part_a"
carvisk_read "$work/raid-ns.txt" "$card_a"
expect_refused "btrfs RAID1 member mounted in another mount namespace" "$work/raid-ns.txt" 0x100C "in use"
release

# XFS with its data on another disk and its external log on the card's partition.
truncate -s 320M "$work/data.fs"
attach "$work/data.fs"
data=$loop
mkfs.xfs -q -f -l "logdev=$part_a,size=64m" "$data"
mount -t xfs -o "ro,logdev=$part_a" "$data" "$work/mnt"
keep_images
carvisk_read "$work/xfs.txt" "$card_a"
expect_refused "card's partition as an XFS external log" "$work/xfs.txt" 0x100C "in use"
umount "$work/mnt"
hold xfs mounted_elsewhere "$data" "$work/xfs.ready" "ro,logdev=$part_a"
carvisk_read "$work/xfs-ns.txt" "$card_a"
expect_refused "card's partition as an XFS external log, mounted in another mount namespace" "$work/xfs-ns.txt" \
  0x100C "in use"
release

keep_images  # unmounting may write to the members: the reading below is what must leave them as they are
# With nothing stacked on it any more, the same card is read again (and, having no firmware, fails)
# with sector 0 put back: the refusals above came from the claims, not from the card.
carvisk_read "$work/free.txt" "$card_a"
grep -q 'error 0x3000 ' "$work/free.txt.err" || fail "free card: expected 0x3000, got: $(cat "$work/free.txt.err")"
untouched "free card"
pass "free card: read, sector 0 put back"

echo "PASSED"
