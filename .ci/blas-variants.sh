#!/usr/bin/env bash
# The host tests with the two CBLAS libraries that are not the default, each
# in its own build folder (presets blas-reference and blas-openblas).
set -euo pipefail
source "$(dirname "$0")/common.sh"
for preset in blas-reference blas-openblas; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" >/dev/null
  ctest --preset "$preset" -j "$jobs"
done
