"""The example in docs/ runs as written (at a small grid)."""

import pathlib
import subprocess
import sys

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python_example.py"


def test_the_example_runs_and_draws_its_plots(tmp_path):
    run = subprocess.run(
        [sys.executable, str(EXAMPLE), "--nk", "64", "--out", str(tmp_path)], check=True, capture_output=True, text=True
    )
    assert "16 solves, 16 converged" in run.stdout
    for name in ("python-example.png", "python-example-sweep.png"):
        assert (tmp_path / name).read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
