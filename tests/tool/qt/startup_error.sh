#!/usr/bin/env bash
# The start-up ends with the loader's message when `config` is missing or has no integer Vendor ID,
# and with the world loader's when CARVISK_SIM names a world that cannot be loaded.
# Runs tessaly non-interactively (--screenshot sends messages to standard error instead of boxes).
# Usage: startup_error.sh BIN_FOLDER OUT_FOLDER
set -euo pipefail
bin=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cp "$bin/tessaly" "$out/"
export QT_QPA_PLATFORM=offscreen
export CARVISK_SIM="$bin/world.json"
# The machine's /etc/carvisk/config (a package installed once) would stand in for the missing one.
export CARVISK_SYSTEM_CONFIG=

expect_failure() {
  local expected=$1
  set +e
  "$out/tessaly" --screenshot "$out/never.png" 2> "$out/stderr.txt"
  local status=$?
  set -e
  if [ "$status" -ne 1 ] || ! grep -qF "$expected" "$out/stderr.txt"; then
    echo "expected exit 1 and '$expected', got $status:" >&2
    cat "$out/stderr.txt" >&2
    exit 1
  fi
  if [ -e "$out/never.png" ] || [ -e "$out/ui.ini" ]; then
    echo "the window came up although the start-up failed" >&2
    exit 1
  fi
}

expect_failure "Error Message: [Error] : Cann't open file, $out/config."

printf '[Authorization]\r\nVendor ID = none;\r\n[Version]\r\nVersion Name = x;\r\n' > "$out/config.ini"
"$bin/carvisk" config encode "$out/config.ini" "$out/config" > /dev/null
expect_failure "Error Message: [Ini File Error] $out/config"
grep -qF "to integer." "$out/stderr.txt"

# A world that cannot be loaded is named with the reason, never blamed on the `config` beside it.
cp "$bin/config" "$out/config"
printf 'not json' > "$out/broken_world.json"
CARVISK_SIM="$out/broken_world.json" expect_failure \
  "Error Message: Tessaly cannot start: the simulated world CARVISK_SIM names could not be loaded: world file $out/broken_world.json: not valid JSON"
if grep -qF "Cann't open file" "$out/stderr.txt"; then
  echo "the broken world was reported as a missing config:" >&2
  cat "$out/stderr.txt" >&2
  exit 1
fi
echo "start-up errors reported"
