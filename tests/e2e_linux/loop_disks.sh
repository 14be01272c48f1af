# Sourced by the scripts that read cards on real loop devices inside their own mount namespace (after
# script_start.sh): plain card images with a partition table, holders that use them the way the
# kernel's users of a disk do, and the checks that every image stays byte-identical.

# The images live in memory: a file on the system's own disk would rest on it, and be refused.
work=$(mktemp -d /dev/shm/carvisk-claim.XXXXXX)
loops=()
holders=()
cards=()
teardown() {
  local status=$? pid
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
# make_card NAME [MIB]: an image of MIB (16) MiB with one partition from 1 MiB on and random boot
# code, attached with its partition; sets card (the disk) and part (its partition).
make_card() {
  local image=$work/$1.img mib=${2:-16}
  truncate -s $((mib << 20)) "$image"
  { head -c 446 /dev/urandom; printf '\x00\xfe\xff\xff\x83\xfe\xff\xff'; le32 2048; le32 $((mib * 2048 - 2048))
    head -c 48 /dev/zero; printf '\x55\xaa'; } | dd of="$image" conv=notrunc status=none
  card=$(losetup --find --show --partscan "$image")
  loops+=("$card")
  cards+=("$card")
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
  for _ in $(seq 200); do
    if [[ -e $work/$name.ready ]]; then
      keep_images
      return
    fi
    sleep 0.05
  done
  fail "$name: the holder did not start"
}
release() {  # ends the holders, and waits until every card is free again
  local pid card
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
  holders=()
  rm -f "$work"/*.ready
  for card in "${cards[@]}"; do
    for _ in $(seq 100); do
      python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_RDONLY | os.O_EXCL))' "$card" 2>/dev/null &&
        continue 2
      sleep 0.05
    done
    fail "$card stayed in use after its holders ended"
  done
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
# mounted_elsewhere DEVICE READY [MOUNT OPTIONS]: a mount in a mount namespace of its own, which this
# one never sees.
mounted_elsewhere() {
  exec unshare -m --propagation private sh -c "mount -o '${3:-ro}' '$1' '$work/mnt' && touch '$2' && exec sleep 600"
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
