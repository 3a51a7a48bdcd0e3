#!/usr/bin/env bash
# Builds vfi, vfi-solution and the tests of what CUDA changes for a GPU
# (preset cuda: nvcc and cuBLAS from the CUDA toolkit) in its own build
# folder, runs them (those that need a GPU skip without one), and checks how
# vfi ends on a machine with no usable GPU:
# a message on stderr naming the failed operation and a non-zero exit status,
# with no solve on a stale change.
#   .ci/cuda-build.sh [build-folder]        (default: build-cuda)
# Set VFI_EXPECT_GPU=1 on a machine with a GPU: vfi must then succeed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-cuda}")"

nvcc="$(command -v nvcc || true)"
if [[ -z "$nvcc" && -x /usr/local/cuda/bin/nvcc ]]; then
  nvcc=/usr/local/cuda/bin/nvcc
fi
if [[ -z "$nvcc" ]]; then
  echo "cuda-build: nvcc not found (on PATH or in /usr/local/cuda/bin)" >&2
  exit 1
fi

source "$here/.ci/common.sh"
cmake --preset cuda -B "$build" -DCMAKE_CUDA_COMPILER="$nvcc"
# The programs and the vfi-solution tests, which link the CUDA solver; those
# that run the device solver skip, naming the reason, where there is no usable
# GPU. The host tests link no device code: the default build runs them, with
# the same compiler and flags.
cmake --build "$build" -j "$jobs" --target vfi vfi-solution vfi-analyse solution_tests
ctest --test-dir "$build" -j "$jobs" --output-on-failure -L 'solution|install'

stdout="$(mktemp)"
stderr="$(mktemp)"
trap 'rm -f "$stdout" "$stderr"' EXIT
status=0
"$build/vfi" >"$stdout" 2>"$stderr" || status=$?

if [[ "${VFI_EXPECT_GPU:-0}" == 1 ]]; then
  if [[ $status -ne 0 ]]; then
    echo "cuda-build: vfi failed (status $status) on a machine with a GPU:" >&2
    cat "$stderr" >&2
    exit 1
  fi
  cat "$stdout"
  exit 0
fi

if [[ $status -eq 0 ]]; then
  echo "cuda-build: vfi exited 0 on a machine without a GPU" >&2
  cat "$stdout" >&2
  exit 1
fi
if ! grep -Eq '^vfi: (cudaMalloc|cudaMemcpy|cudaFree|cublas[A-Za-z]+|kernel launch) failed for .+: .+' "$stderr"; then
  echo "cuda-build: vfi exited with status $status but without a message naming the operation:" >&2
  cat "$stderr" >&2
  exit 1
fi
if grep -q "GPU Solve Time" "$stdout"; then
  echo "cuda-build: vfi printed a solve time although the device failed" >&2
  exit 1
fi
echo "cuda-build: vfi ended as expected without a GPU (status $status): $(cat "$stderr")"
