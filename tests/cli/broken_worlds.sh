#!/usr/bin/env bash
# A simulated world CARVISK_SIM names that cannot be loaded is said once, with the file, where and what
# was expected, and the device-open exit bit (2): never an empty drive table with exit 0, never "drive
# not found" for every card (scan, read, recover). A FIFO or a huge file is refused, never waited on
# or read whole.
# Usage: broken_worlds.sh CARVISK WORK [RUNNER]
set -euo pipefail
exe=$1
work=$2
runner=${3:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

: >"$work/empty.json"
printf 'drives:\n  - E:\n' >"$work/not_json.json"
head -c 1048576 /dev/urandom >"$work/random.json"
printf '{}\n' >"$work/empty_object.json"
mkdir "$work/folder.json"
mkfifo "$work/fifo.json"
truncate -s 1G "$work/huge.json"

# world file | what the message must say about it
cases=(
  "empty.json|not valid JSON: parse error at line 1, column 1"
  "not_json.json|not valid JSON: parse error at line 1"
  "random.json|not valid JSON: parse error at line"
  "empty_object.json|names no \"drives\", \"readers\" or \"sdCards\" list; expected at least one of them"
  "missing.json|cannot be opened (No such file or directory)"
  "folder.json|is a folder"
  "fifo.json|not a regular file"
  "huge.json|larger than 16777216 bytes"
)
commands=("scan" "read E:" "read E: F:" "recover E: --journal $work")

for c in "${cases[@]}"; do
  world=$work/${c%%|*}
  reason=${c#*|}
  expected="the simulated world CARVISK_SIM names could not be loaded: world file $world: $reason"
  for command in "${commands[@]}"; do
    status=0
    # shellcheck disable=SC2086
    CARVISK_SIM=$world timeout 60 $runner "$exe" $command >"$work/out.txt" 2>"$work/err.txt" || status=$?
    what="'carvisk $command' on ${c%%|*}"
    [ "$status" -eq 2 ] || fail "$what exited $status, not 2: $(cat "$work/err.txt")"
    [ ! -s "$work/out.txt" ] || fail "$what printed: $(head -3 "$work/out.txt")"
    [ "$(grep -c 'could not be loaded' "$work/err.txt")" -eq 1 ] || fail "$what did not say it once: $(cat "$work/err.txt")"
    grep -qF "carvisk: $expected" "$work/err.txt" || fail "$what said: $(cat "$work/err.txt")"
    grep -q 'Drive not found' "$work/err.txt" && fail "$what blamed the drive: $(cat "$work/err.txt")"
  done
  # JSON readers get the same words as a message, and the exit status in the document.
  for command in "scan --json" "read E: --json"; do
    status=0
    # shellcheck disable=SC2086
    CARVISK_SIM=$world $runner "$exe" $command >"$work/out.json" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 2 ] || fail "'carvisk $command' on ${c%%|*} exited $status"
    grep -Eq '"exit_status": ?2' "$work/out.json" || fail "'carvisk $command': no exit status 2 in $(cat "$work/out.json")"
    grep -qF 'could not be loaded: world file' "$work/out.json" || fail "'carvisk $command': no message in $(cat "$work/out.json")"
  done
done
echo "broken worlds: ${#cases[@]} said once by ${#commands[@]} commands and in JSON"
