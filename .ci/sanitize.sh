#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# on a 64-point capital grid so that full solves run fast (preset sanitize).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cmake --preset sanitize >/dev/null
# A sanitized unit holding the step kernel can take a few GiB to compile: no
# more compiles at once than the available memory holds at 3 GiB each.
build_jobs="$(awk -v jobs="$jobs" '/^MemAvailable:/ {n = int($2 / (3 * 1024 * 1024)); print (n < 1 ? 1 : (n < jobs ? n : jobs))}' /proc/meminfo)"
cmake --build --preset sanitize -j "$build_jobs" >/dev/null
ctest --preset sanitize -j "$jobs"
