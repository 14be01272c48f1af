#!/usr/bin/env bash
# The leak suppressions every test gets must hide third-party leaks and nothing of ours.
# Runs under the environment CTest gives every test (LSAN_OPTIONS with the shared suppressions).
# Usage: planted_leak.sh PLANTED_LEAK      exit 0 passed, 1 failed, 77 skipped
set -u
exe=$1
fail() { echo "FAILED: $*"; exit 1; }

case "${LSAN_OPTIONS:-}" in
  *suppressions=*) ;;
  *) fail "the test runs without the shared leak suppressions (LSAN_OPTIONS='${LSAN_OPTIONS:-}')" ;;
esac

out=$("$exe" ours 2>&1)
rc=$?
[ $rc -ne 0 ] || fail "a leak in our own code passed the leak check (exit 0): $out"
grep -q "LeakSanitizer: detected memory leaks" <<<"$out" || fail "no leak report for our own leak (exit $rc): $out"
grep -q "PlantLeak" <<<"$out" || fail "the leak report does not name the leaking function: $out"

out=$("$exe" third-party 2>&1)
rc=$?
[ $rc -eq 77 ] && { echo "$out"; exit 77; }
[ $rc -eq 0 ] || fail "a leak inside fontconfig was not suppressed (exit $rc): $out"
# Found and then suppressed, not missed: LeakSanitizer lists the suppressions it used.
grep -A3 "Suppressions used" <<<"$out" | grep -q "libfontconfig" ||
  fail "the leak inside fontconfig was not found, so its suppression is unproven: $out"
echo "leak checking: our leak fails, fontconfig's is suppressed"
