#!/usr/bin/env bash
# Builds the release package build/linux-release/carvisk_<version>_<arch>.deb from the release
# build (install it with: apt install ./build/linux-release/carvisk_*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
cd build/linux-release
cpack -G DEB
