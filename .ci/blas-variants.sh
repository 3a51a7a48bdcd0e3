#!/usr/bin/env bash
# The host tests with the two CBLAS libraries that are not the default, each
# in its own build folder (build-ci-blas-<name>/).
set -euo pipefail
cd "$(dirname "$0")/.."
for blas in reference openblas; do
  cmake -S . -B "build-ci-blas-$blas" -DVFI_BLAS="$blas" -DVFI_BUILD_TESTS=ON -DVFI_BUILD_BENCH=OFF >/dev/null
  cmake --build "build-ci-blas-$blas" -j "$(nproc)" --target host_tests >/dev/null
  ctest --test-dir "build-ci-blas-$blas" -L host -j "$(nproc)" --output-on-failure
done
