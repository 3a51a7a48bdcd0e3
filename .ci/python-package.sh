#!/usr/bin/env bash
# The Python package: `pip install .` from a copy of the tree into a new
# virtual environment (Debian's python3 with its NumPy; scikit-build-core and
# pybind11 from PyPI), then its tests (tests/python) against the installed
# package, compared with the default tree's vfi-solution and vfi-analyse
# (built by the README's test command before this check in .ci/run). The same
# tests run against the build tree with `ctest --preset python`.
set -euo pipefail
source "$(dirname "$0")/common.sh"
scripts/deps.sh --python
top="$PWD"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target vfi-solution vfi-analyse >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
# The tree as git sees it, without build folders or other ignored files.
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$work/tree"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
start=$(date +%s)
CMAKE_BUILD_PARALLEL_LEVEL="$jobs" "$work/venv/bin/pip" install --quiet --no-input "$work/tree"
echo "pip install .: $(($(date +%s) - start)) s"

# The tests import the installed package, not a build tree's.
cd "$work"
installed="$("$work/venv/bin/python" -c 'import vfi; print(vfi.__file__)')"
case "$installed" in
  "$work/venv/"*) ;;
  *) echo "python-package: vfi imported from $installed, not from the virtual environment" >&2; exit 1 ;;
esac
VFI_SOLUTION="$top/build/solution/vfi-solution" VFI_ANALYSE="$top/build/analysis/vfi-analyse" VFI_DEVICE_WORKERS=4 \
  MPLBACKEND=Agg "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$work/tree/tests/python"
