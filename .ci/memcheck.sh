#!/usr/bin/env bash
# vfi on a 64-point capital grid under valgrind memcheck: a normal run and
# runs with injected device faults must show no leak, no invalid read or
# write and no use of uninitialised values. The program is vfi_nk64 of the
# default build (build/), which compiles only what it links when nothing else
# is built there yet.
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts/deps.sh valgrind
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target vfi_nk64 >/dev/null
program=build/tests/device/vfi_nk64
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

memcheck() {
  VFI_DEVICE_WORKERS=2 valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
    "$program"
}
failed=0
echo "memcheck: vfi"
memcheck || { echo "memcheck: vfi failed or had errors (status $?)"; failed=1; }
for fault in malloc:4 launch:2 launch:5 daxpy:3 idamax:3 copy:2; do
  status=0
  VFI_DEVICE_FAULT="$fault" memcheck >/dev/null 2>"$logs/$fault.err" || status=$?
  if [ "$status" -ne 1 ]; then
    echo "memcheck: vfi with fault $fault: status $status (want 1: the failure, no memcheck error)"
    cat "$logs/$fault.err"
    failed=1
  else
    echo "memcheck: vfi with fault $fault: clean ($(head -n1 "$logs/$fault.err"))"
  fi
done
exit $failed
