#!/usr/bin/env bash
# Two `carvisk read` processes on one simulated card at once (they share the card image, so its
# sectors, its firmware state and its volume lock), each command slowed down so that they overlap.
# The volume lock must serialize them or refuse one with its error (a refused lock, or a transfer that
# the locked volume refused: 0x1200 or 0x1002). Afterwards sector 0 is byte for byte what it was, the
# card is in normal mode, and a third reading succeeds. Each reading takes seconds (20 ms per
# command), longer than the library's lock retries, so the two really meet.
# Usage: two_processes_one_card.sh CARVISK CONFIG WORK_FOLDER [RUNNER...]
set -uo pipefail
exe=$1 config=$2 work=$3
shift 3
runner=("$@")
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
rm -f ./*.report

cat > world.json <<'JSON'
{"drives": [{"name": "E:", "latencyMs": 20, "commandLog": "commands.log",
  "card": {"capacity": 67108864, "image": "card.img", "busyAnswers": 1,
           "geometry": {"totalVBCountOfFlash": 6000, "globalReadCount": true}}}]}
JSON
# A recognisable sector 0 (a boot sector's signature at its end).
{ for i in $(seq 0 31); do printf 'sector zero %03d\n' "$i"; done | head -c 510; printf '\x55\xaa'; } > card.img
cp card.img sector0.orig
export CARVISK_SIM="$work/world.json"

read_card() { "${runner[@]}" "$exe" read E: --smart-version "$1" --config "$config" >"$2.out" 2>&1; }

fail() { echo "FAIL: $*"; for f in *.out; do echo "--- $f"; cat "$f"; done; exit 1; }

for version in 2 3; do
  read_card "$version" first & first=$!
  read_card "$version" second & second=$!
  wait "$first"; rc_first=$?
  wait "$second"; rc_second=$?
  successes=0
  for run in first second; do
    rc_var=rc_$run
    if [ "${!rc_var}" -eq 0 ]; then
      successes=$((successes + 1))
      cp "$run.out" "$run-$version.report"
    elif ! grep -Eqi 'lock|in use|error 0x1200 |error 0x1002 ' "$run.out"; then
      fail "version $version: the $run reading failed with another error than the volume lock's"
    fi
  done
  [ "$successes" -ge 1 ] || fail "version $version: neither reading succeeded"
  cmp -n 512 card.img sector0.orig >/dev/null || fail "version $version: sector 0 changed"

  # The third reading: its first card command must find the card in normal mode.
  : > commands.log
  read_card "$version" third || fail "version $version: the third reading failed"
  # A reading that succeeded reports what a reading alone reports.
  for report in first-"$version".report second-"$version".report; do
    [ -f "$report" ] || continue
    diff -u third.out "$report" || fail "version $version: $report differs from a reading alone"
  done
  first_command=$(grep -m1 -E '^(READ|WRITE)\(10\)' commands.log)
  [ "$(echo "$first_command" | awk '{print $(NF-1)}')" = 0 ] ||
    fail "version $version: the card was left in a special mode ($first_command)"
  cmp -n 512 card.img sector0.orig >/dev/null || fail "version $version: sector 0 changed by the third reading"
  echo "version $version: readings ended $rc_first and $rc_second; sector 0 intact; third reading ok"
done
