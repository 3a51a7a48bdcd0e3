#!/usr/bin/env bash
# The Python package: its tests against the build tree (preset python), then
# `pip install .` from a copy of the tree into a new virtual environment
# (Debian's python3 with its NumPy; scikit-build-core and pybind11 from PyPI)
# and the same tests against the installed package.
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts/deps.sh --python
cmake --preset python >/dev/null
cmake --build --preset python -j "$jobs" >/dev/null
ctest --preset python -j "$jobs"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
# The tree as git sees it, without build folders or other ignored files.
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$work/tree"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
start=$(date +%s)
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$work/venv/bin/pip" install --quiet --no-input "$work/tree"
echo "pip install .: $(($(date +%s) - start)) s"

# The tests import the installed package, not the build tree's.
cd "$work"
installed="$("$work/venv/bin/python" -c 'import vfi; print(vfi.__file__)')"
case "$installed" in
  "$work/venv/"*) ;;
  *) echo "python-package: vfi imported from $installed, not from the virtual environment" >&2; exit 1 ;;
esac
build="$OLDPWD/build-python"
VFI_SOLUTION="$build/solution/vfi-solution" VFI_ANALYSE="$build/analysis/vfi-analyse" VFI_DEVICE_WORKERS=4 \
  MPLBACKEND=Agg "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/tree/tests/python"
