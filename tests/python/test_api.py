"""The package's face: settings refused as the command line refuses them,
results' arrays, fields and conversions, the metadata, the chain."""

import gc
import json
import os
import subprocess
import sys

import numpy as np
import pytest
import vfi
from conftest import cli_solve, cli_text


@pytest.fixture(scope="module")
def host_result():
    return vfi.Model(nk=64, nz=4).solve("host")


REFUSED = [
    {"nk": 2050},
    {"nk": "2048.5"},
    {"eta": -1},
    {"alpha": 0},
    {"maxtype": "x"},
    {"tol": 0},
    {"beta": 1.0},
    {"nk": 8, "block_size": 3},
]


@pytest.mark.parametrize("settings", REFUSED, ids=repr)
def test_refused_settings_raise_the_command_lines_message(solution_program, settings):
    command = [solution_program, "--print-settings"]
    for key, value in settings.items():
        command += ["--set", f"{key}={cli_text(value)}"]
    run = subprocess.run(command, capture_output=True, text=True)
    assert run.returncode == 2
    expected = "\n".join(line.removeprefix("vfi-solution: ").removeprefix("--set ") for line in run.stderr.splitlines())
    with pytest.raises(ValueError) as refused:
        vfi.Model(**settings)
    assert str(refused.value) == expected


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: vfi.Model(bogus=1), ValueError, "is not a setting"),
        (lambda: vfi.Model(nk=True), TypeError, "not a bool"),
        (lambda: vfi.Model(eta=[2.0]), TypeError, "not a list"),
        (lambda: vfi.Model(nk=64).solve("gpu"), ValueError, 'must be "device" or "host"'),
        (lambda: vfi.Model(nk=64).solve("host", workers=2), ValueError, "applies to the device solver"),
        (lambda: vfi.Model(nk=64).solve("device", workers=0), ValueError, "workers=0 is refused"),
        (lambda: vfi.Model(nk=64).replace(nz=1), ValueError, "nz=1 is refused"),
        (lambda: vfi.solve_many([vfi.Model(nk=64), "beta=0.9"]), TypeError, "models[1]"),
    ],
)
def test_wrong_calls_say_what_is_wrong(call, error, words):
    with pytest.raises(error, match=None) as raised:
        call()
    assert words in str(raised.value)


def test_a_float_reads_back_to_the_same_double():
    # 0.1 + 0.2 has no short decimal form: it must reach the rules unrounded.
    value = 0.1 + 0.2
    assert vfi.Model(delta=value).settings["delta"] == value
    assert vfi.Model(tol=1e-8).chosen["tol"] == "1e-8"
    assert vfi.Model(beta=np.float64(0.95), nk=np.int64(128)).settings["nk"] == 128


def test_replace_changes_only_what_it_names():
    base = vfi.Model(nk=64, eta=1.5)
    changed = base.replace(beta=0.95)
    assert base.settings["beta"] == vfi.build_settings()["beta"]
    assert changed.settings == {**base.settings, "beta": 0.95, "tol": (1 - 0.95) * 1e-8}
    assert changed == vfi.Model(nk=64, eta=1.5, beta=0.95)


def test_state_arrays_are_read_only_views_of_the_solve(host_result):
    r = host_result
    nk, nz = 64, 4
    for name, dtype in [("v", np.float64), ("policy", np.int64), ("k_next", np.float64), ("c", np.float64),
                        ("euler_log10", np.float64)]:  # fmt: skip
        array = getattr(r, name)
        assert array.shape == (nk, nz) and array.dtype == dtype, name
        assert not array.flags.writeable and array.flags.c_contiguous, name
        # No copy: every access sees the same memory.
        assert np.shares_memory(array, getattr(r, name)), name
    assert r.sigma is not None and np.shares_memory(r.sigma, r.policy)
    assert r.k_grid.shape == (nk,) and r.z_grid.shape == (nz,) and r.P.shape == (nz, nz)
    with pytest.raises(ValueError):
        r.v[0, 0] = 1.0
    # An array keeps the solve's memory alive after the result is gone.
    values = vfi.Model(nk=64).solve("host").v
    gc.collect()
    assert np.isfinite(values).all()


def test_columns_agree_with_the_grids(host_result):
    r = host_result
    assert np.array_equal(r.k_next, r.k_grid[r.policy])
    assert (np.diff(r.k_grid) > 0).all() and (np.diff(r.policy, axis=0) >= 0).all()
    assert np.allclose(r.P.sum(axis=1), 1.0, atol=1e-12)
    assert r.num_iter > 3 and r.converged and abs(r.change) <= r.epsilon
    assert r.max_iter == r.settings["maxsteps"]
    assert "host solver" in r.method and "bisection" in r.method


def test_a_result_is_a_dict_too(host_result):
    r = host_result
    plain = dict(r)
    assert plain.keys() == r.to_dict().keys()
    assert plain["num_iter"] == r.num_iter and plain["v"] is not None
    assert r["converged"] is True
    with pytest.raises(KeyError):
        r["nothing"]


def test_metadata_is_what_to_files_writes_beside_the_csv(tmp_path, host_result):
    host_result.to_files(tmp_path / "sol.csv")
    written = json.loads((tmp_path / "sol.json").read_text())
    metadata = host_result.metadata
    # The same document, the CSV's digest included, but for when it was made.
    assert written["csv"] == metadata["csv"]
    assert written["settings"] == metadata["settings"] and written["solve"]["steps"] == metadata["solve"]["steps"]
    assert written["transition_matrix"] == metadata["transition_matrix"] == host_result.P.tolist()
    assert metadata["solver"] == "host" and metadata["libraries"]["cblas"] == written["libraries"]["cblas"]
    # The module carries the CBLAS's static archives, which a -dev package holds.
    assert "-dev" in metadata["libraries"]["cblas_package"]


def test_to_files_refuses_a_folder_it_cannot_write(tmp_path, host_result):
    with pytest.raises(ValueError, match="nowhere"):
        host_result.to_files(tmp_path / "nowhere" / "sol.csv")


def test_the_markov_chain_is_the_analysis_chain(host_result):
    mc = host_result.markov_chain()
    assert mc.n_states == 64 * 4 and mc.P.shape == (4, 4)
    assert np.array_equal(mc.policy, host_result.policy)
    assert (mc.P >= 0).all() and np.allclose(mc.P.sum(axis=1), 1.0, atol=1e-15)
    assert mc.treatment["clamped_entries"] >= 0
    mass = np.full((64, 4), 1.0 / 256)
    forward = mc.push_forward(mass)
    assert forward.shape == (64, 4) and forward.sum() == pytest.approx(1.0, abs=1e-14)
    # E[f'] of a function of next capital alone is f at the policy's choice.
    f = np.repeat(host_result.k_grid[:, None], 4, axis=1)
    assert np.allclose(mc.expect_next(f), host_result.k_next, rtol=1e-14, atol=0)
    with pytest.raises(ValueError, match="nk\\*nz = 256"):
        mc.push_forward(np.ones(3))


def test_a_solve_that_stops_at_maxsteps_warns_and_keeps_its_result(tmp_path):
    with pytest.warns(vfi.NotConvergedWarning, match="after 10 steps"):
        r = vfi.Model(nk=64, maxsteps=10).solve("host")
    assert not r.converged and r.num_iter == 10
    r.to_files(tmp_path / "py.csv")
    # vfi-solution writes the same pair, exiting 3.
    with pytest.raises(subprocess.CalledProcessError) as failed:
        cli_solve(tmp_path, "host", {"nk": 64, "maxsteps": 10})
    assert failed.value.returncode == 3
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()


def test_a_failed_device_solve_raises_solve_error():
    # A device memory smaller than one array: the first allocation fails.
    script = "import vfi\ntry:\n    vfi.Model(nk=64).solve('device')\nexcept vfi.SolveError as e:\n    print(e)\n"
    run = subprocess.run([sys.executable, "-c", script], env={**os.environ, "VFI_DEVICE_MEMORY": "1000"},
                         capture_output=True, text=True, check=True)
    assert "the device solver failed" in run.stdout
    assert "out of device memory" in run.stderr


def test_eta_zero_has_no_euler_errors():
    r = vfi.Model(nk=64, eta=0).solve("host")
    assert r.euler_log10 is None and r.euler is None
