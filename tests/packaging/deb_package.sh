#!/usr/bin/env bash
# Builds the .deb from this build (cpack -G DEB), installs it with dpkg on this machine, reads the
# demo world with the installed program (its configuration from /etc/carvisk, as no config lies in
# /usr/bin), then removes and purges it and checks that nothing of it is left.
set -euo pipefail
build=$1 config_dir=$2 host_source=$3 host_flags=$4

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || skip "$tool not present"
done
if dpkg-query -W -f='${Status}' carvisk 2>/dev/null | grep -q 'installed'; then
  skip "a carvisk package is installed on this machine; not replacing it"
fi
[ ! -e "$config_dir" ] || skip "$config_dir exists; not touching an administrator's configuration"

# Other builders on this machine may be installing packages: wait for dpkg's lock (up to 2 minutes).
dpkg_run() {
  local tries=0
  until dpkg "$@" >>"$work/dpkg.log" 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge 60 ] || ! tail -n 3 "$work/dpkg.log" | grep -q 'lock'; then
      cat "$work/dpkg.log"
      return 1
    fi
    sleep 2
  done
}

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then dpkg --purge carvisk >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/carvisk_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libstdc++6 libgcc-s1; do
  grep -q "\b$package (>=" <<<"$depends" || fail "Depends lacks $package"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx "$config_dir/config" || fail "config not a conffile"
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\.##' | grep -v '/$' >"$work/files"

installed=1
dpkg_run -i "$deb" || fail "dpkg -i"
/usr/bin/carvisk --version | grep -qx 'carvisk [0-9.]*' || fail "carvisk --version"
out=$(cd / && env -u LD_LIBRARY_PATH -u CARVISK_SYSTEM_CONFIG CARVISK_SIM=/usr/share/carvisk/world.json /usr/bin/carvisk read E:) ||
  fail "installed carvisk read: $out"
# The flash type name comes from the configuration's name table, looked up in the same file.
grep -q '^Flash type: *BiCS4 TLC$' <<<"$out" || fail "installed carvisk read printed: $out"
# A host built against the installed development files finds the library and /etc/carvisk/config
# without help.
flags=$(pkg-config --cflags --libs carvisk) || fail "pkg-config carvisk"
# shellcheck disable=SC2086 # the flags are words
cc $host_flags "$host_source/host.c" $flags -o "$work/host" || fail "build a host against the package"
out=$(env -u LD_LIBRARY_PATH -u CARVISK_SYSTEM_CONFIG CARVISK_SIM=/usr/share/carvisk/world.json "$work/host" F:) || fail "installed host: $out"
grep -q '^hardware ' <<<"$out" || fail "installed host printed: $out"
echo "installed host: $out"

dpkg_run -r carvisk || fail "dpkg -r"
[ -f "$config_dir/config" ] || fail "dpkg -r removed the configuration (a conffile stays until purge)"
dpkg_run --purge carvisk || fail "dpkg --purge"
installed=0
while read -r file; do
  [ ! -e "$file" ] && [ ! -L "$file" ] || fail "left behind: $file"
done <"$work/files"
[ ! -e "$config_dir" ] || fail "left behind: $config_dir"
echo "deb: installed, read the demo world, removed cleanly"
