#!/usr/bin/env bash
# The MPI build (preset mpi, Open MPI from Debian): builds vfi-solution and
# the programs its mpi tests run, and runs those tests: the split device
# solve with 1 to 4 ranks against the solve in one process, byte for byte,
# and the failures that must end the whole job.
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts/deps.sh --mpi
cmake --preset mpi
cmake --build --preset mpi -j "$jobs"
ctest --preset mpi -j "$jobs"
