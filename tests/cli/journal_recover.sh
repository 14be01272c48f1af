#!/usr/bin/env bash
# A `carvisk read` killed with SIGKILL in the middle of an acquisition leaves its sector 0 journal;
# a second read refuses the card, and `carvisk recover` puts sector 0 back byte for byte, for a card
# without the firmware (its sector 0 was overwritten by a command sector) and for one with it (its
# command log shows it in special mode when the read died). Afterwards the card reads normally.
# Arguments: CARVISK WORK_FOLDER
set -u
exe=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
fail() { echo "FAIL ($card): $*"; exit 1; }

sector0() { head -c 512 "$1"; }

for card in firmware foreign; do
  foreign=false
  [ "$card" = foreign ] && foreign=true
  image=$card.img
  head -c 512 /dev/urandom > "$image"
  cp "$image" "$card.orig"
  cat > "$card.json" <<JSON
{"drives": [{"name": "N:", "latencyMs": 100, "commandLog": "$card.log",
             "card": {"image": "$image", "capacity": 67108864, "foreign": $foreign}}]}
JSON
  journal=$work/journal-$card
  export CARVISK_SIM=$work/$card.json

  "$exe" read N: --journal "$journal" > /dev/null 2>&1 &
  pid=$!
  # Kill once the card has been sent a command sector: in special mode, or sector 0 overwritten.
  for _ in $(seq 1 300); do
    if [ "$card" = firmware ]; then
      grep -q ' 2 ok$' "$card.log" 2>/dev/null && break
    else
      cmp -s <(sector0 "$image") "$card.orig" || break
    fi
    sleep 0.05
  done
  kill -9 $pid
  wait $pid 2>/dev/null
  journals=("$journal"/*.journal)
  [ -f "${journals[0]}" ] || fail "no journal left by the killed read"
  if [ "$card" = firmware ]; then
    grep -q ' 2 ok$' "$card.log" || fail "the command log never shows special mode"
  else
    ! cmp -s <(sector0 "$image") "$card.orig" || fail "sector 0 was not overwritten before the kill"
  fi

  cp "${journals[0]}" pending.copy
  sector0 "$image" > killed.sector0
  out=$("$exe" read N: --journal "$journal" 2>&1)
  rc=$?
  [ $rc -eq 4 ] || fail "a read over a pending journal gave exit $rc"
  # Refused before the card is commanded: its sector 0 and the journal stay as the killed read left them.
  cmp -s <(sector0 "$image") killed.sector0 || fail "a read over a pending journal wrote sector 0"
  cmp -s "${journals[0]}" pending.copy || fail "a read over a pending journal changed the journal"
  # The hint names the journal folder this read used: recover finds nothing in the default one.
  hint=$(echo "$out" | sed -n "s/.*run 'carvisk \(recover [^']*\)' first.*/\1/p")
  [ "$hint" = "recover N: --journal $journal" ] || fail "a read over a pending journal hints '$hint': $out"

  # Another card of the same size in the same reader (with and without the firmware): the journal
  # names the reader, so only the card's own sector 0 tells; recover writes nothing to it and keeps
  # the journal for the card it belongs to.
  for other in firmware foreign; do
    other_foreign=false
    [ "$other" = foreign ] && other_foreign=true
    head -c 512 /dev/urandom > other.img
    cp other.img other.orig
    cat > other.json <<JSON
{"drives": [{"name": "N:", "card": {"image": "other.img", "capacity": 67108864, "foreign": $other_foreign}}]}
JSON
    out=$(CARVISK_SIM=$work/other.json "$exe" recover N: --journal "$journal" 2>&1) &&
      fail "recover on another card ($other) succeeded: $out"
    cmp -s <(sector0 other.img) other.orig || fail "recover wrote sector 0 of another card ($other)"
    [ -f "${journals[0]}" ] || fail "recover on another card ($other) removed the journal"
  done
  # A card with another CID serial whose sector 0 also holds a command sector (its own read died as
  # well): the journal's serial does not match, nothing is written.
  cp "$image" other.img
  cp other.img other.orig
  cat > other.json <<JSON
{"drives": [{"name": "N:", "card": {"image": "other.img", "capacity": 67108864, "foreign": $foreign,
                                    "cid": {"serial": 4242}}}]}
JSON
  out=$(CARVISK_SIM=$work/other.json "$exe" recover N: --journal "$journal" 2>&1) &&
    fail "recover on a card with another serial succeeded: $out"
  cmp -s <(sector0 other.img) other.orig || fail "recover wrote sector 0 of a card with another serial"

  # shellcheck disable=SC2086 # the hint as a person would type it (the work folder has no spaces)
  out=$("$exe" $hint 2>&1) || fail "recover as hinted failed: $out"
  echo "$card: $out"
  cmp <(sector0 "$image") "$card.orig" || fail "sector 0 differs after recover"
  [ ! -e "${journals[0]}" ] || fail "the journal is still there after recover"

  if [ "$card" = firmware ]; then
    "$exe" read N: --journal "$journal" > read.txt 2>&1 || fail "the card does not read after recover: $(cat read.txt)"
  else
    # No firmware: the read fails as it always does, and leaves sector 0 as it was.
    "$exe" read N: --journal "$journal" > read.txt 2>&1
  fi
  cmp <(sector0 "$image") "$card.orig" || fail "sector 0 differs after the read that followed recover"
  [ -z "$(ls -A "$journal")" ] || fail "a normal read left a journal: $(ls "$journal")"
done

# Without a journal, recover writes nothing.
out=$("$exe" recover N: --journal "$work/empty" 2>&1) || fail "recover without a journal failed: $out"
echo "$out" | grep -q "nothing to recover" || fail "recover without a journal: $out"
echo "journal and recovery: ok"
