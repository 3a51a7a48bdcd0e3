#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# on a 64-point capital grid so that full solves run fast (preset sanitize).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs" >/dev/null
ctest --preset sanitize -j "$jobs"
