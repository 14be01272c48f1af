#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR, prefix /usr) and uses it as hosts and operators
# would: the files in their places, the library's SONAME, the man page, a tiny C host built through
# find_package(Carvisk) and through pkg-config and run against the demo world, and the staged CLI.
set -euo pipefail
build=$1 host_source=$2 libdir=$3 host_flags=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
root=$stage/usr
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

for file in bin/carvisk include/carvisk.h include/carvisk_health.h "$libdir/libcarvisk.so" "$libdir/pkgconfig/carvisk.pc" \
            "$libdir/cmake/Carvisk/CarviskConfig.cmake" share/man/man1/carvisk.1.gz share/man/man1/carvisk-read.1.gz \
            share/carvisk/world.json \
            lib/udev/rules.d/70-carvisk.rules lib/systemd/system/carvisk-prometheus.service \
            lib/systemd/system/carvisk-prometheus.timer; do
  [ -e "$root/$file" ] || fail "not installed: /usr/$file"
done
if [[ -x $root/bin/tessaly ]]; then
  for file in share/applications/tessaly.desktop share/icons/hicolor/scalable/apps/tessaly.svg \
              share/metainfo/org.carvisk.Tessaly.metainfo.xml share/man/man1/tessaly.1.gz; do
    [ -e "$root/$file" ] || fail "not installed: /usr/$file"
  done
fi
# A plain install is no Debian package: the packages' changelogs stay out of it.
[ ! -e "$root/share/doc/carvisk/changelog.Debian.gz" ] || fail "a Debian changelog in a plain install"
# The rule asks the installed program whether a disk is a card slot the seat may have.
grep -qF 'PROGRAM=="/usr/bin/carvisk card-slot $devnode"' "$root/lib/udev/rules.d/70-carvisk.rules" ||
  fail "the udev rule does not name /usr/bin/carvisk"
! grep -q '@' "$root/lib/udev/rules.d/70-carvisk.rules" || fail "the udev rule keeps a placeholder"
config=$stage/etc/carvisk/config
[ -f "$config" ] || fail "not installed: /etc/carvisk/config"
[ ! -e "$root/bin/config" ] || fail "a configuration file in /usr/bin"

soname=$(objdump -p "$root/$libdir/libcarvisk.so" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = libcarvisk.so.0 ] || fail "SONAME is '$soname'"
[ -f "$root/$libdir/$soname" ] || fail "no $soname beside the development link"

man=$(zcat "$root/share/man/man1/carvisk.1.gz")
for text in '.SH "EXIT STATUS"' '.SH ENVIRONMENT' 'CARVISK_SIM' 'carvisk read' 'group disk'; do
  grep -qF -- "$text" <<<"$man" || fail "man page lacks '$text'"
done

# The same host source, built both ways against the staged files only.
cmake -S "$host_source" -B "$work/by-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$root" \
      -DCMAKE_C_FLAGS="$host_flags" >"$work/cmake.log" || { cat "$work/cmake.log"; fail "find_package(Carvisk)"; }
cmake --build "$work/by-cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; fail "build through the CMake package"; }
mkdir "$work/by-pkg-config"
flags=$(PKG_CONFIG_PATH="$root/$libdir/pkgconfig" pkg-config --cflags --libs carvisk) || fail "pkg-config carvisk"
# shellcheck disable=SC2086 # the flags are words
cc $host_flags "$host_source/host.c" $flags -o "$work/by-pkg-config/host" || fail "build through pkg-config"

export CARVISK_SIM=$root/share/carvisk/world.json
for way in by-cmake by-pkg-config; do
  # A bundled host keeps the configuration beside itself, which the library reads first.
  cp "$config" "$work/$way/config"
  out=$(LD_LIBRARY_PATH="$root/$libdir" "$work/$way/host" E:) || fail "host $way: $out"
  grep -q '^hardware KD4730, firmware HE 2.10, total erase count ' <<<"$out" || fail "host $way printed: $out"
  echo "host $way: $out"
done

"$root/bin/carvisk" --version | grep -qx 'carvisk [0-9.]*' || fail "carvisk --version"
out=$("$root/bin/carvisk" read E: --config "$config") || fail "staged carvisk read: $out"
grep -q 'KD4730' <<<"$out" || fail "staged carvisk read printed: $out"
# An installed tessaly cannot write beside itself: as a user without that right it keeps ui.ini in the
# user's configuration folder (XDG) and writes nothing beside the program.
if [[ -x $root/bin/tessaly && $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
  chmod 755 "$work"
  source "$(dirname "$0")/../support/readable_lsan_suppressions.sh"
  readable_lsan_suppressions "$work"
  cp "$config" "$root/bin/config"
  home=$work/home
  mkdir -p "$home" && chown nobody "$home"
  out=$(env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
        LD_LIBRARY_PATH="$root/$libdir" setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups \
        "$root/bin/tessaly" --screenshot "$home/shot.png" 2>&1) || fail "staged tessaly as nobody: $out"
  [[ -f $home/.config/carvisk/ui.ini ]] || fail "staged tessaly kept no ui.ini in ~/.config/carvisk: $out"
  [[ ! -e $root/bin/ui.ini ]] || fail "staged tessaly wrote ui.ini beside itself"
  rm -f "$root/bin/config"
  echo "staged tessaly: ui.ini in the user's configuration folder"
fi
echo "staging install: all checks passed"
