#!/usr/bin/env bash
# fresh-check.sh: the test command as CI runs it on a fresh machine. A clean clone of HEAD runs
# `bash .ci/run` as root inside a minimal Debian 12 root that starts without the build's packages,
# fonts, font caches or HOME state, so whatever install-deps.sh forgets, or whatever a test takes
# from the developer's machine, shows up here first.
#
# The pristine root (mmdebstrap minbase, from the Debian archive this machine's apt uses) is built
# once and cached outside the repository; every run starts from a new copy of it. The copy gets a
# mount namespace of its own with / a real mount (bind onto itself, then pivot_root), the host's /dev
# (loop devices, FUSE) and /sys, and its own /proc: a plain chroot's / is no mount, and the tests of
# the system-disk guard and the sandboxed systemd unit need one. The kernel is the host's, so a
# kernel that cannot start 32-bit programs cannot in the root either.
#
# Usage (as root): scripts/fresh-check.sh [--rebuild-root] [--root-only] [--shell]
#   --rebuild-root  build the cached root anew (after a Debian point release, say)
#   --root-only     build the cached root if it is missing, and stop there
#   --shell         an interactive shell in a new copy, instead of the test command
#   --reuse         the last run's copy as it was left (packages, builds), not a new one: with --shell,
#                   to look into a failure
# Environment:
#   CARVISK_FRESH_CACHE     where the pristine root is kept (default /var/cache/carvisk-fresh)
#   CARVISK_FRESH_WORK      where a run's copy lives, kept until the next run (default
#                           /var/tmp/carvisk-fresh)
#   CARVISK_FRESH_PACKAGES  Debian packages installed in the copy before the run, to play a fuller
#                           machine (for example: fonts-noto-cjk fonts-liberation2)
#   CARVISK_I386_RUNNER     passed on to the test command
# The run's output is also kept in $CARVISK_FRESH_WORK/ci.log; the exit status is the test command's.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${CARVISK_FRESH_CACHE:-/var/cache/carvisk-fresh}
work=${CARVISK_FRESH_WORK:-/var/tmp/carvisk-fresh}
pristine=$cache/bookworm-minbase.tar
rebuild=0
root_only=0
reuse=0
shell=0
for arg in "$@"; do
  case "$arg" in
    --rebuild-root) rebuild=1 ;;
    --root-only) root_only=1 ;;
    --reuse) reuse=1 ;;
    --shell) shell=1 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "fresh-check: unknown argument $arg (see --help)" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: run as root (it builds a root and mounts inside it)" >&2; exit 2; }
case "$work" in
  "$repo"/*) echo "fresh-check: CARVISK_FRESH_WORK must lie outside the repository" >&2; exit 2 ;;
esac

if [ $rebuild -eq 1 ] || [ ! -s "$pristine" ]; then
  if ! command -v mmdebstrap > /dev/null; then
    echo "fresh-check: installing mmdebstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap > /dev/null
  fi
  mkdir -p "$cache"
  # The archive and the apt options (a snapshot archive's validity dates, say) of this machine.
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -s "$file" ] && grep -qE '^(deb|Types:)' "$file" && sources+=("$file")
  done
  aptopts=()
  for file in /etc/apt/apt.conf.d/*; do
    grep -q '^Acquire::' "$file" 2> /dev/null && aptopts+=("--aptopt=$file")
  done
  echo "fresh-check: building the pristine Debian 12 root in $pristine"
  start=$SECONDS
  mmdebstrap --quiet --variant=minbase --format=tar "${aptopts[@]}" bookworm "$pristine.part" "${sources[@]}"
  mv "$pristine.part" "$pristine"
  echo "fresh-check: root built in $((SECONDS - start)) s"
fi
[ $root_only -eq 0 ] || exit 0

root=$work/root
# The clone lies deep in root's home (mode 0700), as CI's may: no test may need another user to reach
# the clone, nor a short path (fontconfig leaked where each test's XDG_CONFIG_HOME was long).
clone=/root/fresh-check/a-clean-clone-as-deep-as-a-ci-runner-may-lay-it/carvisk
if [ $reuse -eq 1 ] && [ -d "$root$clone" ]; then
  echo "fresh-check: the last run's copy under $root, as it was left"
else
  # One file system only: a copy is never left with the host's /dev bound into it, but be sure.
  rm -rf --one-file-system "$work"
  mkdir -p "$root"
  tar -C "$root" -xf "$pristine"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  git clone --quiet --no-hardlinks "$repo" "$root$clone"
  echo "fresh-check: clean clone of $(git -C "$repo" rev-parse --short HEAD) in a new root under $root"
fi

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat > "$inner" << 'INNER'
set -euo pipefail
root=$1 clone=$2 shell=$3 packages=$4 runner=$5
# Nothing mounted here reaches the host's mount table.
mount --make-rprivate /
mount --bind "$root" "$root"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
if [ -d /proc/sys/fs/binfmt_misc ] && mountpoint -q /proc/sys/fs/binfmt_misc; then
  mount -t binfmt_misc binfmt_misc "$root/proc/sys/fs/binfmt_misc" 2> /dev/null || true
fi
cd "$root"
mkdir -p .host
pivot_root . .host
umount -l /.host
rmdir /.host
cd "$clone"
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
             LANG=C.UTF-8 TERM=dumb CI=true)
[ -n "$runner" ] && environment+=(CARVISK_I386_RUNNER="$runner")
if [ -n "$packages" ]; then
  # shellcheck disable=SC2086
  env -i "${environment[@]}" DEBIAN_FRONTEND=noninteractive \
    bash -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends $packages > /dev/null"
fi
if [ "$shell" = 1 ]; then
  exec env -i "${environment[@]}" TERM="${TERM:-xterm}" bash -i
fi
exec env -i "${environment[@]}" bash .ci/run < /dev/null
INNER

if [ $shell -eq 1 ]; then
  unshare --mount --pid --uts --ipc --fork bash "$inner" "$root" "$clone" 1 "${CARVISK_FRESH_PACKAGES:-}" \
    "${CARVISK_I386_RUNNER:-}"
  exit
fi
start=$SECONDS
set +e
unshare --mount --pid --uts --ipc --fork bash "$inner" "$root" "$clone" 0 "${CARVISK_FRESH_PACKAGES:-}" \
  "${CARVISK_I386_RUNNER:-}" 2>&1 | tee "$work/ci.log"
status=${PIPESTATUS[0]}
set -e
echo "fresh-check: bash .ci/run exited $status after $((SECONDS - start)) s (log: $work/ci.log)"
exit "$status"
