#!/usr/bin/env bash
# The files `carvisk read` writes beside its report (--prometheus, --report, --history) and the
# history it keeps: an empty name is a command-line error; a file that cannot be written is named as
# asked with the system's reason and exit bit 64 (never the command-line bit); "-" is standard output;
# a missing history folder is made for the user alone, never through a link at its name; a link, FIFO
# or device node at an output file's name is refused, never replaced, written through or waited on.
# Usage: output_files.sh CARVISK DEMO_WORLD WORK [RUNNER]
set -euo pipefail
exe=$1
demo=$2
work=$3
runner=${4:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export CARVISK_SIM=$demo
: >"$work/a_file"

run() {
  status=0
  $runner "$exe" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
}

# Arguments (';' between them; an empty one is '') | exit status | what standard error must say
refused=(
  "--prometheus;|1|--prometheus: needs a name"
  "--report;|1|--report: needs a name"
  "--history;|1|--history: needs a name"
  "--json;--prometheus;-|1|only one of --json, --prometheus - and --report -"
  "--prometheus;$work/no/such/folder/x.prom|64|metrics: cannot write $work/no/such/folder/x.prom: No such file or directory"
  "--report;$work/no/such/folder/r.txt|64|report: cannot write $work/no/such/folder/r.txt: No such file or directory"
  "--history;$work/a_file/history|64|history: cannot make the history folder $work/a_file/history: Not a directory"
)
for c in "${refused[@]}"; do
  IFS='|' read -r options expected_status message <<<"$c"
  IFS=';' read -r -a arguments <<<"$options"
  [[ $options == *';' ]] && arguments+=("")
  run read E: "${arguments[@]}"
  [ "$status" -eq "$expected_status" ] || fail "read E: $options exited $status, not $expected_status: $(cat "$work/err.txt")"
  grep -qF -- "$message" "$work/err.txt" || fail "read E: $options said: $(cat "$work/err.txt")"
  grep -q '\.tmp' "$work/err.txt" && fail "read E: $options named a temporary file: $(cat "$work/err.txt")"
done
[ ! -e "$work/no" ] || fail "a folder was made for an output file"

# "-" is standard output, not a file of that name; the text report then stays away.
run read E: --prometheus -
[ "$status" -eq 0 ] || fail "--prometheus - exited $status: $(cat "$work/err.txt")"
grep -q '^carvisk_cards 1$' "$work/out.txt" || fail "--prometheus - did not print the metrics: $(head -5 "$work/out.txt")"
grep -q 'Flash ID' "$work/out.txt" && fail "--prometheus - mixed the text report into the metrics"
[ ! -e "$work/-" ] || fail "--prometheus - wrote a file named '-'"

# A missing history folder is made (with the folders above it), for the user alone.
run read E: --history "$work/state/history"
[ "$status" -eq 0 ] || fail "--history into a new folder exited $status: $(cat "$work/err.txt")"
[ "$(stat -c %a "$work/state/history")" = 700 ] || fail "history folder mode $(stat -c %a "$work/state/history")"
ls "$work/state/history"/*.jsonl >/dev/null || fail "no history file was written"

# A link planted at the folder's name is refused, and nothing lands where it points.
mkdir "$work/elsewhere"
ln -s "$work/elsewhere" "$work/planted"
run read E: --history "$work/planted"
[ "$status" -eq 64 ] || fail "--history through a planted link exited $status: $(cat "$work/err.txt")"
grep -qF "cannot make the history folder $work/planted: a link is in its place" "$work/err.txt" ||
  fail "the planted link was not named: $(cat "$work/err.txt")"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the history went through the planted link"

# Reading a history: a folder that does not exist is said to be missing, not a card without history.
run history 2882400001 --history "$work/a_file"
grep -qF "history folder $work/a_file: not a folder" "$work/err.txt" || fail "history in a file said: $(cat "$work/err.txt")"
run history 2882400001 --history "$work/no/such/folder"
[ "$status" -eq 1 ] || fail "history in a missing folder exited $status"
grep -qF "history folder $work/no/such/folder: No such file or directory" "$work/err.txt" ||
  fail "history in a missing folder said: $(cat "$work/err.txt")"

# Two readings seconds apart give no rate: the span is too short to extrapolate. Readings are kept to
# the second, so a fast machine could take both in one (a different answer: no span at all).
sleep 1
run read E: --history "$work/state/history"
run history 2882400001 --history "$work/state/history"
[ "$status" -eq 0 ] || fail "history exited $status: $(cat "$work/err.txt")"
grep -q 'too short to extrapolate' "$work/out.txt" || fail "no word about the short span: $(cat "$work/out.txt")"
grep -q 'erases per day' "$work/out.txt" && fail "a rate from seconds apart: $(cat "$work/out.txt")"
# Whatever is planted at an output file's name (a link, a FIFO, a device node as a typo of /dev/null,
# /dev/full or a disk makes it), the file is refused with its name and the reason, exit bit 64, before
# anything waits on it; the node stays what it was and a link's target keeps its bytes. The trace is
# refused before any device is opened.
mkdir "$work/planted_targets"
cd "$work/planted_targets"
printf 'precious\n' >victim
ln -s victim linked
mkfifo fifo
planted=("linked|a link is in its place" "fifo|a FIFO is in its place")
if mknod null c 1 3 2>/dev/null && mknod full c 1 7 2>/dev/null; then
  planted+=("null|a character device is in its place" "full|a character device is in its place")
else
  echo "not root: no device nodes planted"
fi
node() { stat -c '%F %t:%T %i' "$1"; }
for p in "${planted[@]}"; do
  name=${p%%|*}
  reason=${p#*|}
  before=$(node "$name")
  for option in --trace --prometheus --report; do
    case $option in --trace) label=trace ;; --prometheus) label=metrics ;; --report) label=report ;; esac
    status=0
    timeout 60 $runner "$exe" read E: "$option" "$name" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -ne 124 ] || fail "read $option $name waited on it"
    [ "$status" -eq 64 ] || fail "read $option $name exited $status, not 64: $(cat "$work/err.txt")"
    grep -qF "$label: cannot write $name: $reason" "$work/err.txt" || fail "read $option $name said: $(cat "$work/err.txt")"
    [ "$(node "$name")" = "$before" ] || fail "read $option $name changed it: $(node "$name")"
    if [ "$option" = --trace ]; then
      ! grep -q 'Flash ID' "$work/out.txt" || fail "read --trace $name read the card all the same"
    fi
  done
done
[ "$(cat victim)" = precious ] || fail "a link's target was written: $(cat victim)"
[ "$(ls | wc -l)" -eq $(( ${#planted[@]} + 1 )) ] || fail "files were left behind: $(ls)"
cd "$work"

echo "output files: ${#refused[@]} refusals, planted targets, standard output, history folder and span"
