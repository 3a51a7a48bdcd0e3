#!/usr/bin/env bash
# The device tests built with ThreadSanitizer: the device layer's workers,
# launches and vector operations, up to whole solves and the program, on a
# 64-point capital grid (preset tsan). Any report fails its test.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" >/dev/null
ctest --preset tsan -j "$jobs"
