"""solve_many runs the sweep engine: each result bitwise the single solve's,
one table row per solve."""

import numpy as np
import pytest
import vfi

BETAS = [0.95, 0.96, 0.97, 0.984]


@pytest.mark.parametrize("solver", ["host", "device"])
def test_each_solve_equals_its_single_solve(tmp_path, solver):
    base = vfi.Model(nk=64)
    models = [base.replace(beta=b) for b in BETAS]
    sweep = vfi.solve_many(models, solver=solver)
    assert len(sweep) == len(BETAS)
    for i, model in enumerate(models):
        alone = model.solve(solver)
        together = sweep[i]
        assert together.num_iter == alone.num_iter and together.change == alone.change
        for name in ("v", "policy", "k_grid", "z_grid", "P", "c", "euler_log10"):
            assert np.array_equal(getattr(together, name), getattr(alone, name), equal_nan=True), (i, name)
        together.to_files(tmp_path / "together.csv")
        alone.to_files(tmp_path / "alone.csv")
        assert (tmp_path / "together.csv").read_bytes() == (tmp_path / "alone.csv").read_bytes()
    table = sweep.table
    assert np.array_equal(table["beta"], BETAS)
    assert list(table["status"]) == ["converged"] * 4 and table["converged"].all()
    assert np.array_equal(table["num_iter"], [r.num_iter for r in sweep])
    assert all(len(column) == len(BETAS) for column in table.values())


def test_an_unconverged_solve_is_a_row_of_its_own():
    models = [vfi.Model(nk=64), vfi.Model(nk=64, maxsteps=5)]
    sweep = vfi.solve_many(models, solver="host")
    assert list(sweep.table["status"]) == ["converged", "not_converged"]
    assert sweep.table["num_iter"][1] == 5 and not sweep[1].converged


def test_no_models_no_solves():
    sweep = vfi.solve_many([])
    assert len(sweep) == 0 and len(sweep.table["index"]) == 0
