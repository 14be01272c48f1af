#!/usr/bin/env bash
# Installs the Debian packages Carvisk needs (run as root on Debian 12).
#   install-deps.sh build   what the Linux build needs (the demo): compiler, CMake, Qt, the libraries
#   install-deps.sh test    everything the test command builds and runs: the Linux build, the 32-bit
#                           and Windows builds, Wine, qemu-user and the checkers the tests use
# Nothing is fetched, and the package lists are not refreshed, when every package is present.
set -euo pipefail
set_name="${1:-test}"
build_packages=(
  cmake ninja-build g++ gcc pkg-config file python3
  libbenchmark-dev libcli11-dev nlohmann-json3-dev
  libfuse3-dev libusb-1.0-0-dev
  help2man
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev fonts-dejavu-core fonts-dejavu-extra
)
test_packages=(
  clang-tidy googletest libgtest-dev libgmock-dev
  fuse3 e2fsprogs btrfs-progs xfsprogs util-linux dpkg-dev systemd bubblewrap umockdev libumockdev-dev
  python3-jsonschema python3-yaml prometheus prometheus-node-exporter
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine wine64 wine32:i386 nsis
  xvfb xauth x11-utils imagemagick
  lintian desktop-file-utils appstream man-db
  g++-multilib qemu-user
)
case "$set_name" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [build|test]" >&2; exit 2 ;;
esac

declare -A installed=()
native=":$(dpkg --print-architecture)"
while IFS=$'\t' read -r name status; do
  # Multi-arch libraries are listed with the machine's own architecture appended.
  [ "$status" = "install ok installed" ] && installed[${name%"$native"}]=1
done < <(dpkg-query -W -f='${binary:Package}\t${Status}\n' 2>/dev/null)
missing=()
for package in "${packages[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: not root; these Debian packages are missing: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for package in "${missing[@]}"; do
  if [[ "$package" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    break
  fi
done
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
