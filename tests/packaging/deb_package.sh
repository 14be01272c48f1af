#!/usr/bin/env bash
# The Debian packages of this build (cpack -G DEB): libcarvisk0, libcarvisk-dev, carvisk and, where
# the desktop tool is built, tessaly. Two steps, so that only the second keeps other tests waiting:
#   make     builds them into OUT, checks what each holds, judges them with lintian (no error, no
#            warning that an override does not explain) and validates the desktop entry and the
#            AppStream metadata; nothing on the machine changes
#   install  installs OUT's packages with dpkg, reads the demo world with the installed program (its
#            configuration from /etc/carvisk, as no config lies in /usr/bin), builds a host against
#            the development package, then removes and purges them and checks that nothing is left
set -euo pipefail
step=$1 build=$2 config_dir=$3 host_source=$4 host_flags=$5 libdir=$6 deb_dir=$7

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
all_packages=(libcarvisk0 libcarvisk-dev carvisk tessaly)
work=$(mktemp -d)
installed=0
packages=()
cleanup() {
  if [ "$installed" -eq 1 ]; then dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

make_packages() {
  rm -rf "$deb_dir"  # never install what an earlier run left
  mkdir -p "$deb_dir"
  for tool in dpkg-deb dpkg-shlibdeps cpack lintian desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || skip "$tool not present"
  done
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
  debs=()
  for package in "${all_packages[@]}"; do
    deb=$(ls "$work"/out/"${package}"_*.deb 2>/dev/null || true)
    if [ -z "$deb" ]; then
      # The desktop tool joins the build only where Qt is there.
      [ "$package" = tessaly ] && [ ! -x "$build/bin/tessaly" ] && continue
      fail "no package $package: $(ls "$work/out")"
    fi
    packages+=("$package")
    debs+=("$deb")
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's#^\.##' | grep -v '/$' >"$work/$package.files"
  done

  # Each file in the package Debian would put it in.
  has() { grep -qx -- "$2" "$work/$1.files" || fail "$1 lacks $2"; }
  lacks() { ! grep -q -- "$2" "$work/$1.files" || fail "$1 holds $2"; }
  has libcarvisk0 "/usr/$libdir/libcarvisk.so.0"
  lacks libcarvisk0 "libcarvisk.so\$"
  has libcarvisk-dev "/usr/$libdir/libcarvisk.so"
  has libcarvisk-dev /usr/include/carvisk.h
  has libcarvisk-dev /usr/include/carvisk_health.h
  has libcarvisk-dev "/usr/$libdir/pkgconfig/carvisk.pc"
  has libcarvisk-dev "/usr/$libdir/cmake/Carvisk/CarviskConfig.cmake"
  has carvisk /usr/bin/carvisk
  has carvisk /usr/share/man/man1/carvisk-read.1.gz
  lacks carvisk "libcarvisk\.so"
  for package in "${packages[@]}"; do
    has "$package" "/usr/share/doc/$package/copyright"
    has "$package" "/usr/share/doc/$package/changelog.Debian.gz"
  done
  for package in libcarvisk0 libcarvisk-dev; do
    [ "$(dpkg-deb -f "$work/out/${package}"_*.deb Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
  done
  # The shlibs file names the runtime package for hosts built against it.
  dpkg-deb --ctrl-tarfile "$work"/out/libcarvisk0_*.deb | tar -xO ./shlibs | grep -qx 'libcarvisk 0 libcarvisk0 (>= [0-9.-]*)' ||
    fail "libcarvisk0's shlibs file does not name libcarvisk0"
  depends=$(dpkg-deb -f "$work"/out/carvisk_*.deb Depends)
  echo "carvisk Depends: $depends"
  for package in libc6 libstdc++6 libgcc-s1 libcarvisk0; do
    grep -q "\b$package (>\?=" <<<"$depends" || fail "carvisk's Depends lacks $package"
  done
  dpkg-deb --ctrl-tarfile "$work"/out/libcarvisk0_*.deb | tar -xO ./conffiles | grep -qx "$config_dir/config" ||
    fail "config not a conffile of libcarvisk0"
  for script in postinst prerm postrm; do
    dpkg-deb --ctrl-tarfile "$work"/out/carvisk_*.deb | tar -xO "./$script" >"$work/$script"
  done
  grep -q "deb-systemd-helper update-state 'carvisk-prometheus.timer'" "$work/postinst" || fail "postinst lacks deb-systemd-helper"
  grep -q "deb-systemd-invoke stop" "$work/prerm" || fail "prerm does not stop the units through deb-systemd-invoke"

  if [[ " ${packages[*]} " == *" tessaly "* ]]; then
    has tessaly /usr/bin/tessaly
    has tessaly /usr/share/applications/tessaly.desktop
    has tessaly /usr/share/icons/hicolor/scalable/apps/tessaly.svg
    has tessaly /usr/share/metainfo/org.carvisk.Tessaly.metainfo.xml
    grep -q "libcarvisk0 (= " <<<"$(dpkg-deb -f "$work"/out/tessaly_*.deb Depends)" ||
      fail "tessaly does not depend on the library it loads"
    dpkg-deb -x "$work"/out/tessaly_*.deb "$work/tessaly"
    desktop-file-validate "$work/tessaly/usr/share/applications/tessaly.desktop" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$work/tessaly/usr/share/metainfo/org.carvisk.Tessaly.metainfo.xml" ||
      fail "appstreamcli validate"
  fi

  # lintian's verdict: no error, and a warning only where the package's override file says why.
  lintian --no-cfg --display-level '>=warning' --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian"; }
  cat "$work/lintian.log"
  cp "${debs[@]}" "$deb_dir/"
  for package in "${packages[@]}"; do cp "$work/$package.files" "$deb_dir/"; done
  echo "deb: ${packages[*]} made, their contents as Debian wants them, lintian clean"
}

# What the make step left in OUT.
install_packages() {
  [ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
  command -v dpkg >/dev/null || skip "dpkg not present"
  for package in "${all_packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
      skip "a $package package is installed on this machine; not replacing it"
    fi
  done
  [ ! -e "$config_dir" ] || skip "$config_dir exists; not touching an administrator's configuration"
  debs=()
  for package in "${all_packages[@]}"; do
    deb=$(ls "$deb_dir/${package}"_*.deb 2>/dev/null || true)
    [ -n "$deb" ] || continue
    packages+=("$package")
    debs+=("$deb")
  done
  [ ${#packages[@]} -gt 0 ] || skip "the make step made no packages in $deb_dir"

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

  installed=1
  dpkg_run -i "${debs[@]}" || fail "dpkg -i"
  /usr/bin/carvisk --version | grep -qx 'carvisk [0-9.]*' || fail "carvisk --version"
  out=$(cd / && env -u LD_LIBRARY_PATH -u CARVISK_SYSTEM_CONFIG CARVISK_SIM=/usr/share/carvisk/world.json /usr/bin/carvisk read E:) ||
    fail "installed carvisk read: $out"
  # The flash type name comes from the configuration's name table, looked up in the same file.
  grep -q '^Flash type: *BiCS4 TLC$' <<<"$out" || fail "installed carvisk read printed: $out"
  if [[ " ${packages[*]} " == *" tessaly "* ]]; then
    # The installed window program answers without a display, with the Qt its package depends on.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tessaly --version 2>&1) ||
      fail "installed tessaly --version: $out"
    grep -qx 'tessaly [0-9.]*' <<<"$out" || fail "installed tessaly --version printed: $out"
  fi
  # A host built against the installed development files finds the library and /etc/carvisk/config
  # without help.
  flags=$(pkg-config --cflags --libs carvisk) || fail "pkg-config carvisk"
  # shellcheck disable=SC2086 # the flags are words
  cc $host_flags "$host_source/host.c" $flags -o "$work/host" || fail "build a host against the package"
  out=$(env -u LD_LIBRARY_PATH -u CARVISK_SYSTEM_CONFIG CARVISK_SIM=/usr/share/carvisk/world.json "$work/host" F:) || fail "installed host: $out"
  grep -q '^hardware ' <<<"$out" || fail "installed host printed: $out"
  echo "installed host: $out"

  dpkg_run -r "${packages[@]}" || fail "dpkg -r"
  [ -f "$config_dir/config" ] || fail "dpkg -r removed the configuration (a conffile stays until purge)"
  dpkg_run --purge "${packages[@]}" || fail "dpkg --purge"
  installed=0
  for package in "${packages[@]}"; do
    while read -r file; do
      [ ! -e "$file" ] && [ ! -L "$file" ] || fail "left behind: $file"
    done <"$deb_dir/$package.files"
  done
  [ ! -e "$config_dir" ] || fail "left behind: $config_dir"
  echo "deb: ${packages[*]} installed, read the demo world, removed cleanly"
}

case "$step" in
  make) make_packages ;;
  install) install_packages ;;
  *) fail "usage: deb_package.sh make|install BUILD CONFIG_DIR HOST_SOURCE HOST_FLAGS LIBDIR OUT" ;;
esac
