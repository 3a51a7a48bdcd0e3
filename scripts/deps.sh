#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing:
# compiler, CMake, GoogleTest, Google Benchmark, the CBLAS libraries, JSON for
# the metadata of vfi-solution, matplotlib for its plots, GNU time for the
# memory figures of bench/scaling, MPFR for the device math tests and Eigen for
# the sparse solve of vfi-analyse.
# --mpi (or VFI_MPI=1 in the environment) adds Open MPI, for the MPI build
# (preset mpi). --python (or VFI_PYTHON=1) adds what the Python package needs
# (preset python, pip install .): pybind11, the Python headers, NumPy,
# pytest and venv. Extra package names may be given as arguments. Does
# nothing when all are there.
set -euo pipefail

extra=()
mpi="${VFI_MPI:-0}"
python="${VFI_PYTHON:-0}"
for a in "$@"; do
  case "$a" in
    --mpi) mpi=1 ;;
    --python) python=1 ;;
    *) extra+=("$a") ;;
  esac
done
case "$mpi" in 1|ON|on|yes) extra+=(openmpi-bin libopenmpi-dev) ;; esac
case "$python" in 1|ON|on|yes) extra+=(python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest python3-venv) ;; esac

packages=(g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libblas-dev libopenblas-serial-dev
          libatlas-base-dev nlohmann-json3-dev python3-matplotlib time libmpfr-dev pkg-config libeigen3-dev
          ${extra[@]+"${extra[@]}"})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q >/dev/null
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
