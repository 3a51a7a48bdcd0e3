"""Ctrl-C during a solve, which runs without the GIL, stops it at the next
step and raises KeyboardInterrupt; the process goes on."""

import _thread
import signal
import threading
import time

import pytest
import vfi

# Solves of several seconds each: the host's at the default grid, the
# device's (on the tests' few workers) at a grid 16 times as large.
LONG = {"nk": 2048, "nz": 4}
LONG_DEVICE = {"nk": 32768, "nz": 4}


@pytest.fixture
def sigint_raises():
    # A shell that starts a job in the background without job control has it
    # ignore SIGINT, and then interrupt_main does nothing: Python's own
    # handler stands in for the test.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.mark.parametrize(
    "solve",
    [
        lambda: vfi.Model(**LONG).solve("host"),
        lambda: vfi.Model(**LONG_DEVICE).solve("device", workers=2),
        lambda: vfi.solve_many([vfi.Model(**LONG)] * 3, solver="host"),
    ],
    ids=["host", "device", "solve_many"],
)
def test_ctrl_c_stops_the_solve(solve, sigint_raises):
    timer = threading.Timer(0.3, _thread.interrupt_main)
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        solve()
    stopped = time.monotonic() - start
    timer.join()
    assert stopped < 2.0, stopped
    # The next solve runs as usual.
    assert vfi.Model(nk=64).solve("host").converged


def test_other_threads_run_while_a_solve_holds_no_gil():
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    vfi.Model(nk=256).solve("host")
    done.set()
    counter.join()
    assert len(ticks) > 20
