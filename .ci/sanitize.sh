#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# on a 64-point capital grid so that full solves run fast (build-sanitize/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-sanitize -DVFI_SANITIZE=ON -DVFI_NK=64 -DVFI_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$(nproc)" >/dev/null
ctest --test-dir build-sanitize -j "$(nproc)" --output-on-failure
