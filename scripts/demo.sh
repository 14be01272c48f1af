#!/usr/bin/env bash
# Builds the release binaries and runs the main job on the bundled demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
bin=build/linux-release/bin
"$bin/carvisk" --version
"$bin/carvisk" config decode "$bin/config"
