"""vfi.analyse gives the numbers vfi-analyse finds in the written pair."""

import csv
import json
import subprocess

import numpy as np
import pytest
import vfi


@pytest.mark.parametrize("settings", [{"nk": 64}, {"nk": 64, "delta": 0.0, "shock_discretisation": "rouwenhorst"}])
def test_analysis_equals_vfi_analyse(tmp_path, analyse_program, settings):
    result = vfi.Model(**settings).solve("device")
    result.to_files(tmp_path / "sol.csv")
    subprocess.run([analyse_program, str(tmp_path / "sol.csv")], check=True, stdout=subprocess.DEVNULL)
    written = json.loads((tmp_path / "sol.analysis.json").read_text())
    a = vfi.analyse(result)

    with open(tmp_path / "sol.distribution.csv") as f:
        mass = np.array([float(row["mass"]) for row in csv.DictReader(f)])
    assert np.array_equal(a.distribution.ravel(), mass)
    assert a.distribution.shape == (64, result.settings["nz"])
    with open(tmp_path / "sol.irf.csv") as f:
        rows = list(csv.DictReader(f))
    for q in ("k", "y", "c", "i", "z"):
        assert np.array_equal(a.irf[q], [float(row[q]) for row in rows]), q
    assert np.array_equal(a.irf["t"], [int(row["t"]) for row in rows])
    for q in ("k", "y", "c", "i", "z", "log_z"):
        for m in ("mean", "sd", "autocorrelation"):
            expected = written["moments"][q][m]  # null where the moment is NaN
            assert a.moments[q][m] == expected or (expected is None and np.isnan(a.moments[q][m])), (q, m)


def test_analysis_options_are_checked():
    result = vfi.Model(nk=64).solve("host")
    with pytest.raises(ValueError, match='must be "up" or "down"'):
        vfi.analyse(result, shock="sideways")
    with pytest.raises(ValueError, match="periods=-1"):
        vfi.analyse(result, periods=-1)
    a = vfi.analyse(result, periods=5, shock="down", simulate=1000, seed=7)
    assert len(a.irf["k"]) == 6 and a.irf["z"][0] < 0
    assert a.simulation["k_index"].shape == (1000,)
