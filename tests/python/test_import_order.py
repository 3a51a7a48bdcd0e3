"""The host solver's CBLAS is the module's own, whatever the process loaded
first: NumPy brings the system's libblas.so.3 (OpenBLAS through Debian's
alternatives), which must not stand in for it. Each order runs in a fresh
interpreter."""

import subprocess
import sys

import pytest
from conftest import cli_solve

SCRIPT = """
import sys
first, csv = sys.argv[1], sys.argv[2]
if first == "numpy":
    import numpy
    numpy.dot(numpy.ones(64), numpy.ones(64))  # its BLAS loaded and used
    import vfi
else:
    import vfi
    import numpy
    numpy.dot(numpy.ones(64), numpy.ones(64))
vfi.Model(nk=128, nz=8, eta=1.5).solve("host").to_files(csv)
print("\\n".join(line.split()[-1] for line in open("/proc/self/maps") if "blas" in line.lower()))
"""


@pytest.mark.parametrize("first", ["numpy", "vfi"])
def test_host_bytes_equal_the_command_line_in_either_import_order(tmp_path, first):
    expected = cli_solve(tmp_path, "host", {"nk": 128, "nz": 8, "eta": 1.5}).read_bytes()
    csv = tmp_path / f"{first}.csv"
    loaded = subprocess.run([sys.executable, "-c", SCRIPT, first, str(csv)], check=True, capture_output=True, text=True)
    assert csv.read_bytes() == expected
    # NumPy's BLAS is in the process, and the module brought none of its own.
    libraries = set(loaded.stdout.split())
    assert any("blas" in lib.lower() for lib in libraries), libraries
    assert not any("atlas" in lib for lib in libraries), libraries
