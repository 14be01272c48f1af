#!/usr/bin/env bash
# Builds the release packages build/linux-release/{libcarvisk0,libcarvisk-dev,carvisk,tessaly}_<version>_<arch>.deb
# from the release build (install them with: apt install ./build/linux-release/*.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release
cd build/linux-release
cpack -G DEB
