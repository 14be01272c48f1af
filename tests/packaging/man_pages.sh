#!/usr/bin/env bash
# The man pages as a reader sees them (man -l): one page per carvisk command, every option the
# command's --help names on its page, an EXIT STATUS section with one status a line that includes
# the status a mistyped option really exits with, and groff without a warning.
set -euo pipefail
man_dir=$1 carvisk=$2 tessaly=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in man groff col; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool not present"; exit 77; }
done
export MANWIDTH=100
unset CARVISK_SIM

render() { man -l "$1" 2>&1 | col -b; }
# The lines of one section of a rendered page.
section() { awk -v name="$2" '/^[A-Z]/ { inside = ($0 == name) } inside' <<<"$1"; }

# The commands, from the program's own list.
commands=$("$carvisk" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
[ -n "$commands" ] || fail "carvisk --help lists no commands"
pages=("$man_dir/carvisk.1.gz")
for command in $commands; do pages+=("$man_dir/carvisk-$command.1.gz"); done
[ -z "$tessaly" ] || pages+=("$man_dir/tessaly.1.gz")

for page in "${pages[@]}"; do
  [ -f "$page" ] || fail "no man page $(basename "$page")"
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1) || fail "groff failed on $(basename "$page")"
  [ -z "$warnings" ] || fail "groff warns about $(basename "$page"): $warnings"
done

for command in "" $commands; do
  name=carvisk${command:+-$command}
  text=$(render "$man_dir/$name.1.gz")
  # Every option of the command, long and short, is on its page.
  # shellcheck disable=SC2086 # the command is one word or none
  help=$("$carvisk" $command --help)
  for option in $(grep -oE '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
    grep -qe "$option" <<<"$text" || fail "$name(1) lacks the option $option"
  done
  # One status a line: a table flattened into a paragraph puts two on one.
  status=$(section "$text" "EXIT STATUS")
  [ -n "$status" ] || fail "$name(1) has no EXIT STATUS section"
  if grep -qE '(^| )[0-9]+ {2,}[a-z].* [0-9]+ {2,}[a-z]' <<<"$status"; then
    fail "$name(1) puts several exit statuses on one line: $status"
  fi
  # The status a mistyped option exits with is the one the page gives for a command line error.
  # shellcheck disable=SC2086
  rc=0; "$carvisk" $command --no-such-option >/dev/null 2>&1 || rc=$?
  grep -qE "^ +$rc +command line error" <<<"$status" ||
    fail "$name(1) does not give $rc, what a mistyped option exits with, as the command line error: $status"
done

# The read page: each bit of the exit status on a line of its own.
status=$(section "$(render "$man_dir/carvisk-read.1.gz")" "EXIT STATUS")
for bit in 1 2 4 8 16 32 64 128; do
  grep -qE "^ +$bit {2,}[a-z]" <<<"$status" || fail "carvisk-read(1) lacks exit bit $bit on its own line"
done
echo "man pages: ${#pages[@]} pages checked"
