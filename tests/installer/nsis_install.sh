#!/usr/bin/env bash
# nsis_install.sh BUILD_DIR WINE_RUN WORK: makes the installer with cpack, installs it silently into a
# fresh Wine prefix, runs the installed carvisk.exe on the demo world and Tessaly.exe on a private X
# display (screenshot kept in WORK), uninstalls silently and checks that only the user's ui.ini is left.
set -euo pipefail
build=$1
wine_run=$2
work=$3
rm -rf "$work"
mkdir -p "$work/package"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G NSIS failed"; }
installer=$(find "$work/package" -maxdepth 1 -name 'Carvisk-*.exe' | head -n 1)
[ -n "$installer" ] || fail "cpack made no installer"
echo "installer: $(basename "$installer") ($(stat -c %s "$installer") bytes)"

# A prefix of its own, so that the uninstaller's registry and Start menu clean-up can be checked.
export CARVISK_WINE_PREFIX="$work/prefix"
export WINEPREFIX="$CARVISK_WINE_PREFIX"
# No blank in the folder: NSIS takes /D= unquoted, and Wine quotes an argument with a blank.
target="$work/CarviskTest"
windows_target="Z:${target//\//\\}"
set +e
"$wine_run" "$installer" /S "/D=$windows_target"
status=$?
set -e
[ $status -eq 77 ] && exit 77
[ $status -eq 0 ] || fail "the silent install exited with $status"
wineserver -w

for file in bin/carvisk.exe bin/Tessaly.exe bin/Carvisk.dll bin/config README.md share/carvisk/world.json Uninstall.exe; do
  [ -f "$target/$file" ] || fail "installed tree lacks $file"
done
shortcut=$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Carvisk*' -name 'Tessaly.lnk' | head -n 1)
[ -n "$shortcut" ] || fail "no Start menu entry for Tessaly"
grep -qi 'Uninstall\\\\Carvisk' "$WINEPREFIX/system.reg" || fail "no uninstall entry in the registry"

# The installed command-line tool reads a demo card next to the library and `config` it was installed with.
world="$target/share/carvisk/world.json"
CARVISK_SIM="$world" "$wine_run" "$target/bin/carvisk.exe" scan >"$work/scan.txt" 2>&1 ||
  { cat "$work/scan.txt" >&2; fail "carvisk.exe scan failed"; }
grep -q 'E:' "$work/scan.txt" || { cat "$work/scan.txt" >&2; fail "scan lists no demo drive E:"; }
set +e
CARVISK_SIM="$world" "$wine_run" "$target/bin/carvisk.exe" read E: >"$work/read.txt" 2>&1
status=$?
set -e
# Bits 1, 2 and 4: command line, device open, reading failed. Wear bits depend on the card.
(( (status & 7) == 0 )) || { cat "$work/read.txt" >&2; fail "carvisk.exe read E: exited with $status"; }
grep -q 'Verdict:' "$work/read.txt" || { cat "$work/read.txt" >&2; fail "the reading shows no verdict"; }

# The installed desktop tool opens its window on a private display; closed like a user closes it, it
# keeps its window settings in ui.ini beside itself.
if command -v xvfb-run >/dev/null 2>&1; then
  # The session the command-line runs started has no display, and windows cannot open in it: end it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  CARVISK_SIM="$world" xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
    set -u
    env CARVISK_WINE_KEEP_DISPLAY=1 "$1" "$2/bin/Tessaly.exe" &
    for _ in $(seq 60); do
      xwininfo -root -tree 2>/dev/null | grep -qi "tessaly\.exe" && break
      sleep 1
    done
    xwininfo -root -tree 2>/dev/null | grep -qi "tessaly\.exe" || { echo "FAIL: no Tessaly window" >&2; exit 1; }
    sleep 2
    import -window root "$3/tessaly.png"
    /usr/lib/wine/wine64 taskkill /IM Tessaly.exe >/dev/null 2>&1 || wine64 taskkill /IM Tessaly.exe >/dev/null 2>&1
    wait
  ' _ "$wine_run" "$target" "$work" || fail "the installed Tessaly.exe did not show its window"
  colours=$(convert "$work/tessaly.png" -format '%k' info:)
  [ "$colours" -gt 16 ] || fail "the screenshot of Tessaly is nearly blank ($colours colours)"
  [ -f "$target/bin/ui.ini" ] || fail "Tessaly closed without writing ui.ini"
else
  echo "note: xvfb-run missing, Tessaly.exe not started"
fi

# The uninstaller copies itself away and returns at once: wait for the prefix's processes.
"$wine_run" "$target/Uninstall.exe" /S || fail "the silent uninstall failed"
wineserver -w
left=$(cd "$target" 2>/dev/null && find . -type f | sort || true)
expected=$([ -f "$target/bin/ui.ini" ] && echo "./bin/ui.ini" || true)
[ "$left" = "$expected" ] || fail "left after uninstalling: $left"
[ -z "$(find "$WINEPREFIX/drive_c" -path '*Start Menu/Programs/Carvisk*' 2>/dev/null)" ] ||
  fail "the Start menu entry is left"
! grep -qi 'Uninstall\\\\Carvisk' "$WINEPREFIX/system.reg" || fail "the uninstall entry is left in the registry"
echo "installed, ran and uninstalled: left ${expected:-nothing}"
