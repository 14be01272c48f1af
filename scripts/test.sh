#!/usr/bin/env bash
# Installs what is missing, configures and builds every target, and runs every test:
# clang-tidy over the Linux build, native (AddressSanitizer + UBSan), native 32-bit optimized as the
# shipped i686 build (UBSan; under qemu-i386 where the kernel cannot start 32-bit programs), 32-bit
# Windows and 64-bit Windows under Wine. 32-bit Windows tests report themselves skipped where 32-bit
# Wine cannot start; CARVISK_I386_RUNNER=qemu plays such a machine on one that can.
# Ends with one line per preset: tests passed, failed, skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
presets=(linux linux32 windows windows64)
# Configuring is mostly one process waiting on compiler checks: all four at once.
for preset in "${presets[@]}"; do
  mkdir -p "build/$preset"
  cmake --preset "$preset" >"build/$preset/configure.log" 2>&1 &
done
configure_failed=0
for job in $(jobs -p); do wait "$job" || configure_failed=1; done
for preset in "${presets[@]}"; do
  log="build/$preset/configure.log"
  if [ $configure_failed -ne 0 ] && ! grep -q '^-- Build files have been written' "$log"; then
    cat "$log" >&2
    exit 1
  fi
  grep -A4 'CMake Warning' "$log" >&2 || true
done
for preset in "${presets[@]}"; do
  targets=()
  # The 32-bit Windows tests need 32-bit Wine. Where it cannot start they report skips whatever is
  # built, so only the deliverables are built (and so proven to compile).
  if [ "$preset" = windows ] && ! cmake/native-i386.sh; then
    echo "== windows: 32-bit programs cannot start here; building the deliverables, not the tests"
    targets=(--target carvisk carvisk_cli Tessaly carvisk_demo)
  fi
  cmake --build --preset "$preset" "${targets[@]}"
  # clang-tidy needs only the Linux build's compile database and generated headers. It runs at the
  # lowest priority beside the other builds and the tests, which leave a core idle much of the time
  # (tests that wait on Wine, on loop devices, on time-outs), and does not slow them.
  if [ "$preset" = linux ]; then
    nice -n 19 bash scripts/tidy.sh build/linux >build/linux/tidy.log 2>&1 &
    tidy_pid=$!
  fi
done
status=0
run_tests() {
  local preset=$1 jobs=$2
  local junit="build/$preset/test-results.xml"
  rm -f "$junit"
  ctest --preset "$preset" -j"$jobs" --output-junit "$PWD/$junit"
}
# The Linux tests first, without the other presets' tests: some change the machine (a package
# installed, loop devices). Three at a time, as most of them wait on processes, files and servers.
# The 32-bit Linux tests (CPU under qemu-i386) then run beside the Windows tests, which wait on Wine
# and on windows much of the time; their output follows once both are done.
echo "== tests: linux"
run_tests linux 3 || status=1
run_tests linux32 2 >build/linux32/test.log 2>&1 &
linux32_pid=$!
for preset in windows windows64; do
  echo "== tests: $preset"
  run_tests "$preset" 2 || status=1
done
wait "$linux32_pid" || status=1
echo "== tests: linux32"
cat build/linux32/test.log
summary=()
for preset in "${presets[@]}"; do
  summary+=("$(python3 scripts/test_summary.py "$preset" "build/$preset/test-results.xml")") || status=1
done
echo "== clang-tidy: linux"
wait "$tidy_pid" || status=1
cat build/linux/tidy.log
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
