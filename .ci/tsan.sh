#!/usr/bin/env bash
# The device tests built with ThreadSanitizer: the device layer's workers,
# launches and vector operations, up to whole solves and the program, on a
# 64-point capital grid (build-tsan/). Any report fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -DVFI_SANITIZE_THREAD=ON -DVFI_NK=64 -DVFI_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$(nproc)" >/dev/null
TSAN_OPTIONS="halt_on_error=1" ctest --test-dir build-tsan -L device -j "$(nproc)" --output-on-failure
