"""What the Python package's tests share: the command-line programs they
compare against, named by VFI_SOLUTION and VFI_ANALYSE (CTest sets them; so
does .ci/python-package.sh)."""

import os
import subprocess

import pytest


def program(variable):
    path = os.environ.get(variable)
    if not path or not os.access(path, os.X_OK):
        pytest.fail(f"{variable} must name the program to compare against (it is {path!r})")
    return path


def cli_text(value):
    """A setting as written on vfi-solution's command line."""
    return value if isinstance(value, str) else repr(value)


def cli_solve(tmp_path, solver, settings, name="cli.csv"):
    """Runs vfi-solution --solver SOLVER --set NAME=VALUE ... -o PATH; returns PATH."""
    csv = tmp_path / name
    command = [program("VFI_SOLUTION"), "--solver", solver, "-o", str(csv)]
    for key, value in settings.items():
        command += ["--set", f"{key}={cli_text(value)}"]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return csv


@pytest.fixture
def solution_program():
    return program("VFI_SOLUTION")


@pytest.fixture
def analyse_program():
    return program("VFI_ANALYSE")
