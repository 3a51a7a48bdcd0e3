# Sourced by the CI scripts: runs them from the top of the tree and sets
# `jobs`, the parallel build and test jobs (VFI_JOBS, or the cores up to 6:
# the machines CI runs on are shared).
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cores="$(nproc)"
jobs="${VFI_JOBS:-$((cores < 6 ? cores : 6))}"
