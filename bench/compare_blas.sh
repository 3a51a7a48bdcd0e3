#!/usr/bin/env bash
# Host solve at the defaults with each CBLAS library, one after the other in
# one run: builds bench_host_solve three times (build-bench-blas-<name>/, apart
# from the CI presets' build-blas-<name>/, which leave the benchmarks out) and
# prints the mean wall time, steps and time per state per step of three solves each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
for blas in reference atlas openblas; do
  cmake -S . -B "build-bench-blas-$blas" -DVFI_BLAS="$blas" -DVFI_BUILD_TESTS=OFF >/dev/null
  cmake --build "build-bench-blas-$blas" -j "$(nproc)" --target bench_host_solve >/dev/null
done
for blas in reference atlas openblas; do
  printf '%-10s ' "$blas"
  "build-bench-blas-$blas/bench/bench_host_solve" --benchmark_repetitions=3 2>/dev/null | grep '_mean'
done
