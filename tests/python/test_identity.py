"""A solve from Python writes the CSV bytes vfi-solution writes at the same
settings, with either solver."""

import pytest
import vfi
from conftest import cli_solve

SETTINGS = [
    {"nk": 64},
    {"nk": 256, "eta": 1.5, "nz": 8},
    {"nk": 64, "maxtype": "g", "howard": 3, "beta": 0.95},
    {"nk": 64, "eta": 1, "shock_discretisation": "rouwenhorst", "nz": 5},
    {"nk": 64, "device_search": "warm", "tol": 1e-8},
    {"nk": 64, "eta": 0},  # no Euler errors: the CSV's last column empty
]


@pytest.mark.parametrize("solver", ["host", "device"])
@pytest.mark.parametrize("settings", SETTINGS, ids=lambda s: ",".join(f"{k}={v}" for k, v in s.items()))
def test_csv_bytes_equal_the_command_line(tmp_path, solver, settings):
    expected = cli_solve(tmp_path, solver, settings).read_bytes()
    result = vfi.Model(**settings).solve(solver)
    assert result.converged
    result.to_files(tmp_path / "python.csv")
    assert (tmp_path / "python.csv").read_bytes() == expected


def test_device_bytes_do_not_depend_on_the_workers(tmp_path):
    expected = cli_solve(tmp_path, "device", {"nk": 256}).read_bytes()
    for workers in (1, 3):
        vfi.Model(nk=256).solve("device", workers=workers).to_files(tmp_path / f"w{workers}.csv")
        assert (tmp_path / f"w{workers}.csv").read_bytes() == expected
