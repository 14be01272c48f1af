#!/usr/bin/env bash
# Installs the Debian packages that building and testing Carvisk needs (run as root on Debian 12).
set -euo pipefail
packages=(
  cmake ninja-build g++ gcc pkg-config file python3 clang-tidy
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  libfuse3-dev fuse3 e2fsprogs util-linux
  libusb-1.0-0-dev umockdev libumockdev-dev
  help2man dpkg-dev systemd
  python3-jsonschema prometheus prometheus-node-exporter
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth imagemagick
  g++-multilib qemu-user
)
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: not root; assuming the packages are present" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
