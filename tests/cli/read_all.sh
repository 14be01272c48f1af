#!/usr/bin/env bash
# `carvisk read --all` as the metrics timer and a person reading many cards use it: the closing table
# of every card read (the vendor reader's card too, under the reader's name) with the exit status
# bits of their verdicts, and an empty slot that is not an error (exit 0, the textfile says no card).
# Usage: read_all.sh CARVISK DEMO_WORLD WORK [RUNNER]
set -euo pipefail
exe=$1
demo=$2
work=$3
runner=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

status=0
CARVISK_SIM=$demo $runner "$exe" read --all >"$work/out.txt" 2>"$work/err.txt" || status=$?
grep -Eq '^DEVICE +SERIAL +LIFE LEFT +LATER BAD +SPARE +VERDICT$' "$work/out.txt" || fail "no summary table: $(cat "$work/out.txt")"
grep -Eq '^E: +2882400001 +[0-9]+\.[0-9]{2} % +0 +192 +OK$' "$work/out.txt" || fail "no line for E: $(tail -5 "$work/out.txt")"
grep -Eq '^F: +19088743 .* warning$' "$work/out.txt" || fail "no line for F: $(tail -5 "$work/out.txt")"
# The reader as this system's scan names it: its Windows device path, or usb:VID:PID:SERIAL on Linux.
reader='usb:1e3d:2022:sim0001 '
[[ $exe == *.exe ]] && reader='\\\\\?\\usb#vid_1e3d&pid_2022#sim0001#.*'
grep -Eq "^$reader.* 0 +failing\$" "$work/out.txt" ||
  fail "no line for the vendor reader: $(tail -5 "$work/out.txt")"
# F: past its rated cycles (32), the reader's card without spares (16).
[ "$status" -eq $((16 | 32 | 128)) ] || fail "read --all of the demo world exited $status"
# Progress is for terminals: none in a pipe.
grep -q '^\[1/' "$work/err.txt" && fail "progress lines went to a pipe"

printf '{"drives": [{"name": "H:", "removable": true, "fileSystem": "FAT32"}]}' >"$work/empty.json"
status=0
CARVISK_SIM=$work/empty.json $runner "$exe" read --all --prometheus "$work/empty.prom" >"$work/out.txt" 2>"$work/err.txt" ||
  status=$?
[ "$status" -eq 0 ] || fail "an empty slot exited $status: $(cat "$work/err.txt")"
grep -q 'no SD card found to read' "$work/err.txt" || fail "no word about the empty slot: $(cat "$work/err.txt")"
grep -qx 'carvisk_cards 0' "$work/empty.prom" || fail "the textfile does not say that no card was read: $(cat "$work/empty.prom")"
echo "read --all: summary table, empty slot"
