#!/usr/bin/env bash
# `carvisk read --trace FILE`: the trace names every command with its result and sector 0's reads
# and writes, and never holds the card's data; a trace file that cannot be made stops the read before
# the card is touched. Arguments: CARVISK WORK_FOLDER
set -u
exe=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

head -c 512 /dev/urandom > card.img
cp card.img card.orig
cat > world.json <<JSON
{"drives": [{"name": "N:", "card": {"image": "card.img", "capacity": 67108864}}]}
JSON
export CARVISK_SIM=$work/world.json

"$exe" read N: --trace trace.txt > read.out 2>&1
status=$?
(( (status & 7) == 0 )) || { cat read.out; fail "read --trace exited with $status"; }
[ -f trace.txt ] || fail "no trace file"
iconv -f UTF-16LE -t UTF-8 trace.txt > trace.utf8 || fail "the trace is not UTF-16LE text"
grep -q 'open-volume -> ok' trace.utf8 || fail "the trace lacks the volume's opening"
[ "$(grep -c ' sector0 -> ok' trace.utf8)" -ge 2 ] || fail "the trace lacks sector 0's backup and restore"
[ "$(grep -c ' scsi cdb=' trace.utf8)" -ge 10 ] || fail "the trace lacks the commands"
# Sector 0's bytes as the trace would show them, were data ever written there.
data=$(od -An -tx1 -N8 card.orig | tr 'a-f' 'A-F' | sed 's/^ *//; s/  */ /g')
! grep -qF "$data" trace.utf8 || fail "the trace holds sector 0's data ($data)"
cmp -s card.img card.orig || fail "sector 0 changed"

# An empty name is a command line error; a trace file that cannot be made is an output file's (64).
for bad in "|1" "$work/no-such-folder/trace.txt|64"; do
  "$exe" read N: --trace "${bad%|*}" > bad.out 2>&1
  status=$?
  [ $status -eq "${bad##*|}" ] || { cat bad.out; fail "--trace '${bad%|*}' exited with $status, not ${bad##*|}"; }
  [ -z "${bad%|*}" ] || grep -qF "no-such-folder" bad.out || { cat bad.out; fail "the error does not name the file"; }
done
cmp -s card.img card.orig || fail "sector 0 changed"
echo "trace: $(wc -l < trace.utf8) lines, no card data"
