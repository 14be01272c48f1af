#!/usr/bin/env bash
# Builds the release binaries and reads the bundled simulated cards: the healthy high-endurance card
# on E: and the worn card on F:, through the same library and command-line tool that read real cards.
# A card that is not OK sets exit status bits (carvisk --help); the demo shows them and goes on. Then
# the worn card's past readings (demo/history, as `read --history` keeps them): its trend, the date
# it reaches the warning threshold, and the same as a chart. Then cards of other families in built-in
# slots (demo/slots_world.json): the scan names each family, and a few health records are decoded.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
bin=build/linux-release/bin
export CARVISK_SIM="$PWD/$bin/world.json"
"$bin/carvisk" --version
for drive in E: F:; do
  echo
  echo "=== carvisk read $drive (simulated world $CARVISK_SIM)"
  "$bin/carvisk" read "$drive" || echo "(carvisk exit status $?)"
done

echo
echo "=== carvisk history SDDC08G-19088743 --history demo/history (the worn card's past readings)"
"$bin/carvisk" history SDDC08G-19088743 --history demo/history --plot "$bin/demo-life.svg"
echo "chart: $bin/demo-life.svg"

echo
echo "=== cards of other families in built-in slots (simulated world demo/slots_world.json)"
slots="$PWD/demo/slots_world.json"
CARVISK_SIM="$slots" "$bin/carvisk" scan
for card in /dev/mmcblk0 /dev/mmcblk5 /dev/mmcblk8 /dev/mmcblk9; do
  echo
  CARVISK_SIM="$slots" "$bin/carvisk" read "$card" || echo "(carvisk exit status $?)"
done
echo "(every card of that world: CARVISK_SIM=demo/slots_world.json $bin/carvisk read /dev/mmcblkN, N = 0 to 9)"

if [ -n "${DISPLAY:-}" ]; then
  echo
  echo "=== tessaly --history demo/history (simulated world $CARVISK_SIM): read F: and open Details..."
  "$bin/tessaly" --history demo/history
fi
