#!/usr/bin/env bash
# The metrics service and timer as systemd reads them: systemd-analyze verify on the units of a
# staging install (so that the program the service starts exists), and the hardening the service
# promises: no network, read-only system, no root.
set -euo pipefail
build=$1

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || skip "systemd-analyze not present"
command -v bwrap >/dev/null || skip "bwrap (Debian bubblewrap) not present"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
DESTDIR=$work cmake --install "$build" --prefix /usr >/dev/null
units=$work/usr/lib/systemd/system
service=$units/carvisk-prometheus.service

# The units they hang on (sysinit.target, timers.target, ...) come from this machine's systemd.
for dir in /usr/lib/systemd/system /lib/systemd/system; do
  [ -d "$dir" ] && cp -n "$dir"/*.target "$units"/ 2>/dev/null || true
done
out=$(systemd-analyze --man=no --root="$work" verify "$service" "$units/carvisk-prometheus.timer" 2>&1) ||
  fail "verify: $out"
# verify reports some problems without failing; none may concern our units.
if grep -i "carvisk" <<<"$out"; then fail "verify complained: $out"; fi

exec_line='/usr/bin/carvisk read --all --journal /var/lib/carvisk --prometheus /var/lib/prometheus/node-exporter/carvisk.prom'
grep -qxF "ExecStart=$exec_line" "$service" || fail "ExecStart"
for line in DynamicUser=yes SupplementaryGroups=disk PrivateNetwork=yes ProtectSystem=strict StateDirectory=carvisk \
            'CapabilityBoundingSet=CAP_SYS_RAWIO' 'ReadWritePaths=/var/lib/prometheus/node-exporter' \
            MemoryMax=256M MemorySwapMax=0 TimeoutStartSec=10min; do
  grep -qx -- "$line" "$service" || fail "service lacks $line"
done
grep -qx 'OnCalendar=\*:0/15' "$units/carvisk-prometheus.timer" || fail "timer not every 15 minutes"

# The service's command as the service sees the system: everything read-only but its two folders, a
# private /tmp, no home. The demo world stands in for the cards.
mkdir -p "$work/state" "$work/textfile"
read -r -a command <<<"${exec_line/\/usr\/bin\/carvisk/$build/bin/carvisk}"
status=0
# The build's own program stands in for /usr/bin/carvisk: its folder stays visible, read-only, even
# where the build lies below a folder the unit's view empties (a clone in /tmp).
bwrap --ro-bind / / --dev /dev --proc /proc --tmpfs /tmp --tmpfs /var/lib --ro-bind "$build" "$build" \
      --bind "$work/state" /var/lib/carvisk --bind "$work/textfile" /var/lib/prometheus/node-exporter \
      --unsetenv HOME --unsetenv XDG_STATE_HOME --unsetenv XDG_CONFIG_HOME \
      --setenv CARVISK_SIM "$build/bin/world.json" "${command[@]}" >"$work/out.txt" 2>&1 || status=$?
allowed=" 0 $(sed -n 's/^SuccessExitStatus=//p' "$service" | tr '\n' ' ') "
[[ "$allowed" == *" $status "* ]] || fail "the service's command exited $status in the service's view: $(cat "$work/out.txt")"
grep -q '^carvisk_read_success{device="E:".* 1$' "$work/textfile/carvisk.prom" ||
    fail "no successful reading in the textfile: $(cat "$work/textfile/carvisk.prom" "$work/out.txt")"
echo "the service's command ran in the service's view (exit $status)"

# systemd's own exposure score (0 to 10, shown as "OK" up to 2), where it can score a file offline.
if systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
  out=$(systemd-analyze security --offline=yes --threshold=20 --root="$work" "$service" 2>&1) ||
    fail "exposure above 2.0: $out"
  tail -n 1 <<<"$out"
fi
echo "systemd units: verified"
