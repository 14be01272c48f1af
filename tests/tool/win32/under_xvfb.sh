#!/usr/bin/env bash
# under_xvfb.sh WINE_RUN PROGRAM [ARGS...]: runs a Windows program that opens windows through the
# Wine runner on a private Xvfb display (TESSALY_TEST_SCREEN, default 1024x800x24). Without xvfb-run
# the test reports itself skipped (77).
set -euo pipefail
wine_run="$1"
shift
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 ${TESSALY_TEST_SCREEN:-1024x800x24}" env CARVISK_WINE_KEEP_DISPLAY=1 "$wine_run" "$@"
