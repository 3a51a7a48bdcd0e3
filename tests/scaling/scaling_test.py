"""bench/scaling on sweeps small enough for the test suite."""

import csv
import json
import os
import shutil
import subprocess
import unittest

SCRIPT = os.environ["VFI_SCALING_SCRIPT"]
BUILD = os.environ["VFI_SCALING_BUILD"]
OUT = os.environ["VFI_SCALING_OUT"]
SETTINGS = ["eta", "beta", "alpha", "delta", "mu", "rho", "sigma", "block_size", "tol", "maxtype",
            "howard", "maxsteps", "device_search"]
COLUMNS = ["solver", "workers", "nk", "nz", "steps", "seconds", "ns_per_state_step",
           "peak_rss_kib", "euler_max_log10", "converged"] + SETTINGS
FIGURES = ["steps", "seconds", "ns_per_state_step", "peak_rss_kib", "euler_max_log10"] + SETTINGS
ALL_WORKERS = len(os.sched_getaffinity(0))
RUNS = [("host", 1), ("reference", 1)] + [(d, w) for d in ("device", "device-warm")
                                           for w in dict.fromkeys([1, ALL_WORKERS])]


def build_cache():
    cache = {}
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            name, sep, value = line.rstrip("\n").partition("=")
            if sep and name.startswith("VFI_"):
                cache[name.split(":")[0]] = value
    return cache


# The reference solve is a benchmark: a build without the benchmarks gives its
# rows with the reason and no figures.
HAS_REFERENCE = build_cache().get("VFI_BUILD_BENCH", "ON").upper() in ("ON", "1", "TRUE", "YES")
NO_REFERENCE_REASON = "skipped: no bench_reference_solve in the build"
MEASURED = [(s, w) for s, w in RUNS if HAS_REFERENCE or s != "reference"]


def measured(row):
    return (row["solver"], int(row["workers"])) in MEASURED


def sweep(out, *args, fresh=True):
    if fresh:
        shutil.rmtree(out, ignore_errors=True)
    return subprocess.run([SCRIPT, "--build", BUILD, "--out", out, *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def read_csv(out):
    with open(os.path.join(out, "scaling.csv"), newline="") as f:
        reader = csv.DictReader(f)
        return reader.fieldnames, list(reader)


class TinySweep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUT, "sweep")
        cls.done = sweep(cls.out, "--nk", "64,128", "--max-host-seconds", "1e9")
        cls.columns, cls.rows = read_csv(cls.out)

    def test_succeeds_with_exactly_the_columns(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual(self.columns, COLUMNS)

    def test_one_row_per_solve_and_size(self):
        self.assertEqual([(r["solver"], int(r["workers"]), int(r["nk"]), int(r["nz"]))
                          for r in self.rows],
                         [(s, w, nk, 4) for nk in (64, 128) for s, w in RUNS])

    def test_figures_of_every_run(self):
        for r in self.rows:
            with self.subTest(solver=r["solver"], workers=r["workers"], nk=r["nk"]):
                if not measured(r):
                    self.assertTrue(r["converged"].startswith(NO_REFERENCE_REASON), r)
                    continue
                self.assertEqual(r["converged"], "true")
                steps, seconds = int(r["steps"]), float(r["seconds"])
                self.assertGreater(steps, 1)
                self.assertGreater(seconds, 0.0)
                states = int(r["nk"]) * int(r["nz"])
                self.assertAlmostEqual(float(r["ns_per_state_step"]) * states * steps / 1e9,
                                       seconds, delta=1e-9 * seconds)
                # KiB: any process with the solver's libraries loaded takes a few MiB.
                self.assertGreater(int(r["peak_rss_kib"]), 1024)
                self.assertLess(int(r["peak_rss_kib"]), 1024 * 1024)
                self.assertLess(float(r["euler_max_log10"]), 0.0)

    def test_solvers_of_one_size_agree_on_the_policy_accuracy(self):
        for nk in ("64", "128"):
            errors = {round(float(r["euler_max_log10"]), 2) for r in self.rows if r["nk"] == nk and measured(r)}
            self.assertEqual(len(errors), 1, f"nk {nk}: {errors}")

    def test_plot_and_table(self):
        self.assertGreater(os.path.getsize(os.path.join(self.out, "scaling.png")), 1000)
        table = [l for l in self.done.stdout.splitlines() if l.startswith(("| host ", "| reference ", "| device"))]
        # the runs, then one fitted exponent per solver and worker count
        self.assertEqual(len(table), len(self.rows) + len(MEASURED))
        self.assertIn("exponent of seconds in nk", self.done.stdout)


def base_settings():
    """The base build's settings as the study's rows write them."""
    cache = build_cache()
    settings = {}
    for name in SETTINGS:
        text = cache[f"VFI_{name.upper()}"]
        if name == "tol" and text == "":
            text = repr((1.0 - float(cache["VFI_BETA"])) * 1e-8)
        elif name not in ("maxtype", "block_size", "howard", "maxsteps", "device_search"):
            text = repr(float(text))
        settings[name] = text
    return settings


class RerunIntoTheSameFolder(unittest.TestCase):
    """A second sweep into the folder of a first measures the base's current
    settings, whatever the first left there: here a planted metadata file at
    eta 1.5 where a solve of the second writes its own."""

    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUT, "rerun")
        first = sweep(cls.out, "--nk", "64", "--max-host-seconds", "1e9")
        assert first.returncode == 0, first.stderr
        planted = os.path.join(cls.out, "runs", "nk64-nz4", "host-1.json")
        with open(planted) as f:
            meta = json.load(f)
        meta["settings"]["eta"] = 1.5
        with open(planted, "w") as f:
            json.dump(meta, f)
        cls.done = sweep(cls.out, "--nk", "64", "--max-host-seconds", "1e9", fresh=False)
        cls.columns, cls.rows = read_csv(cls.out)

    def test_every_row_carries_the_base_settings(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        expected = base_settings()
        for r in self.rows:
            with self.subTest(solver=r["solver"], workers=r["workers"]):
                if not measured(r):
                    continue
                self.assertEqual(r["converged"], "true")
                search = "warm" if r["solver"] == "device-warm" else expected["device_search"]
                self.assertEqual({name: r[name] for name in SETTINGS}, {**expected, "device_search": search})
                self.assertEqual((r["nk"], r["nz"]), ("64", "4"))


class SkippedRuns(unittest.TestCase):
    """A host solve expected to take too long, and settings vfi-solution
    refuses, are rows with empty figures and the reason."""

    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(OUT, "skipped")
        # nz 2000 exceeds the device's threads per block
        cls.done = sweep(cls.out, "--nk", "64,128", "--nz", "4,2000", "--max-host-seconds", "0")
        cls.columns, cls.rows = read_csv(cls.out)

    def row(self, solver, workers, nk, nz):
        (found,) = [r for r in self.rows if (r["solver"], r["workers"], r["nk"], r["nz"])
                    == (solver, str(workers), str(nk), str(nz))]
        return found

    def assertSkipped(self, row, reason):
        self.assertTrue(row["converged"].startswith("skipped: "), row)
        self.assertIn(reason, row["converged"])
        self.assertEqual([row[c] for c in FIGURES], [""] * len(FIGURES))

    def test_sweep_completes_with_every_row(self):
        self.assertEqual(self.done.returncode, 0, self.done.stderr)
        self.assertEqual(self.columns, COLUMNS)
        self.assertEqual(len(self.rows), 4 * len(RUNS))

    def test_first_host_solve_runs_and_the_next_is_skipped(self):
        self.assertEqual(self.row("host", 1, 64, 4)["converged"], "true")
        self.assertSkipped(self.row("host", 1, 128, 4), "--max-host-seconds")
        for solver, workers in MEASURED[1:]:
            self.assertEqual(self.row(solver, workers, 128, 4)["converged"], "true")

    def test_refused_settings_carry_the_programs_message(self):
        for nk in (64, 128):
            for solver, workers in MEASURED:
                row = self.row(solver, workers, nk, 2000)
                self.assertSkipped(row, "refused by vfi-solution")
                self.assertIn("nz=2000 is refused", row["converged"].split("refused by vfi-solution", 1)[1])

    def test_table_shows_skipped_runs(self):
        # the host's one, the refused settings' and, without the benchmarks, the
        # reference's at the accepted ones
        unmeasured = 0 if HAS_REFERENCE else 2
        self.assertEqual(self.done.stdout.count("skipped: "), 1 + 2 * len(RUNS) + unmeasured)


class BadArguments(unittest.TestCase):
    def test_refused_before_anything_is_built(self):
        blocker = os.path.join(OUT, "a-file")
        os.makedirs(OUT, exist_ok=True)
        with open(blocker, "w"):
            pass
        cases = {
            "nk not a multiple of block_size": ["--nk", "64,66"],
            "empty nk": ["--nk", ""],
            "empty nz": ["--nz", ""],
            "empty item": ["--nk", "64,,128"],
            "zero": ["--nz", "0"],
            "not a number": ["--nk", "64k"],
            "negative bound": ["--max-host-seconds", "-1"],
            "unwritable out": ["--out", os.path.join(blocker, "out")],
            "unknown option": ["--nx", "4"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                out = os.path.join(OUT, "bad")
                shutil.rmtree(out, ignore_errors=True)
                done = subprocess.run([SCRIPT, "--build", BUILD, "--out", out, *args],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
                self.assertFalse(os.path.exists(os.path.join(out, "variants")))

    def test_not_a_build(self):
        done = subprocess.run([SCRIPT, "--build", OUT, "--out", os.path.join(OUT, "bad")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not a configured build", done.stderr)

    def test_a_variant_is_not_a_base(self):
        variant = os.path.join(OUT, "variant")
        os.makedirs(variant, exist_ok=True)
        with open(os.path.join(variant, "CMakeCache.txt"), "w") as f:
            f.write(f"VFI_VARIANT_OF:PATH={BUILD}\nVFI_NK:STRING=64\n")
        done = subprocess.run([SCRIPT, "--build", variant, "--out", os.path.join(OUT, "bad")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(f"{variant} is a settings variant of {BUILD}, not a base build: give --build {BUILD}",
                      done.stderr)


if __name__ == "__main__":
    unittest.main()
