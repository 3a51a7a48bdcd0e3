"""The plot commands on small hand-made files: a field that is null or of the wrong kind is a
message naming it and status 1, never a traceback, except where the programs write null
themselves; and the picture is written as asked, replacing the old one whole."""
import copy
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.environ.get("VFI_PLOT_SCRIPTS", os.path.join(os.path.dirname(__file__), os.pardir, os.pardir,
                                                             "scripts"))
sys.path.insert(0, SCRIPTS)
import plot_support  # noqa: E402

try:
    import matplotlib  # noqa: F401
    import numpy  # noqa: F401
    HAVE_MATPLOTLIB = True
except ImportError:
    HAVE_MATPLOTLIB = False

NK, NZ = 4, 2


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return text.encode("ascii")


def record(path, data):
    return {"path": path, "bytes": len(data), "fnv1a64": plot_support.fnv1a64(data)}


def analysis_files(directory):
    """A vfi-analyse result of nk 4, nz 2: its CSVs written, its JSON returned (not written)."""
    rows = [f"{i},{1 + i},{j},{0.9 + 0.2 * j},0.125" for i in range(NK) for j in range(NZ)]
    distribution = write(os.path.join(directory, "a.distribution.csv"),
                         "k_index,k,z_index,z,mass\n" + "\n".join(rows) + "\n")
    irf = write(os.path.join(directory, "a.irf.csv"),
                "t,k,y,c,i,z\n" + "".join(f"{t},{0.1 * t},{1 - 0.1 * t},0.5,{0.01 * t},1\n" for t in range(4)))
    return {
        "program": "vfi-analyse",
        "settings": {"eta": 2, "beta": 0.984, "alpha": 0.35, "delta": 0.01, "mu": 0, "rho": 0.95,
                     "sigma": 0.005, "nk": NK, "nz": NZ},
        "distribution": {"method": "sparse LU", "residual_l1": 1e-16, "error_bound_l1": 1e-11},
        "moments": {"k": {"mean": 2.5}},
        "steady_state": {"deterministic_capital": 2.4},
        "impulse_response": {"shock": "productivity one grid point up",
                             "units": "% deviation of the expected value from its stationary mean"},
        "files": [record("elsewhere/a.distribution.csv", distribution), record("elsewhere/a.irf.csv", irf)],
    }


def solution_files(directory):
    """A vfi-solution pair of nk 4, nz 2: its CSV written, its JSON returned (not written)."""
    rows = [f"{i},{1 + i},{j},{0.9 + 0.2 * j},{-10 + i},{min(i + j, NK - 1)},{1 + min(i + j, NK - 1)},0.5,-3"
            for i in range(NK) for j in range(NZ)]
    csv = write(os.path.join(directory, "s.csv"), "k_index,k,z_index,z,value,policy_index,k_next,consumption,"
                                                  "euler_error_log10\n" + "\n".join(rows) + "\n")
    return {
        "solver": "host", "device": None,
        "settings": {"eta": 2, "beta": 0.984, "alpha": 0.35, "delta": 0.01, "mu": 0, "rho": 0.95,
                     "sigma": 0.005, "tol": 1e-6, "nk": NK, "nz": NZ, "howard": 1, "maxtype": "b"},
        "solve": {"converged": True, "steps": 10},
        "euler_errors": {"defined": True, "max_log10": -3, "mean_log10": -4},
        "csv": {"bytes": len(csv), "fnv1a64": plot_support.fnv1a64(csv)},
    }


def setting(*keys, to):
    """A mutation: the field at keys set to the value (a missing last key is added)."""
    def mutate(meta):
        target = meta
        for key in keys[:-1]:
            target = target[key]
        target[keys[-1]] = to
    return mutate


def removing(*keys):
    def mutate(meta):
        target = meta
        for key in keys[:-1]:
            target = target[key]
        del target[keys[-1]]
    return mutate


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, script), *args], capture_output=True,
                          text=True, errors="replace", timeout=120)


@unittest.skipUnless(HAVE_MATPLOTLIB, f"no matplotlib for {sys.executable}")
class MutatedFields(unittest.TestCase):
    # (what, script, mutation, exit status, part of the message naming the file; None: drawn)
    CASES = [
        ("no deterministic steady state (rho 1)", "analysis",
         setting("steady_state", "deterministic_capital", to=None), 0, None),
        ("no error bound", "analysis", setting("distribution", "error_bound_l1", to=None), 0, None),
        ("no mean capital", "analysis", setting("moments", "k", "mean", to=None), 0, None),
        ("investment in levels", "analysis",
         setting("impulse_response", "quantity_units",
                 to={"k": "percent", "y": "percent", "c": "percent", "i": "level", "z": "percent"}), 0, None),
        ("settings null", "analysis", setting("settings", to=None), 1, "settings is null, not an object"),
        ("nk a string", "analysis", setting("settings", "nk", to="4"), 1,
         'settings.nk is "4", not a whole number'),
        ("eta true", "analysis", setting("settings", "eta", to=True), 1, "settings.eta is true, not"),
        ("nk not the CSV's", "analysis", setting("settings", "nk", to=5), 1,
         "a.distribution.csv: 8 rows, not the nk * nz = 10"),
        ("residual null", "analysis", setting("distribution", "residual_l1", to=None), 1,
         "distribution.residual_l1 is null"),
        ("steady state a string", "analysis", setting("steady_state", "deterministic_capital", to="2.4"), 1,
         "steady_state.deterministic_capital is \"2.4\""),
        ("moments of k missing", "analysis", removing("moments", "k"), 1, "moments.k is missing"),
        ("method a number", "analysis", setting("distribution", "method", to=3), 1, "distribution.method is 3"),
        ("unknown unit", "analysis",
         setting("impulse_response", "quantity_units",
                 to={"k": "percent", "y": "percent", "c": "percent", "i": "kelvin", "z": "percent"}), 1,
         "impulse_response.quantity_units.i is \"kelvin\""),
        ("a file's size null", "analysis", setting("files", 0, "bytes", to=None), 1, "files[0].bytes is null"),
        ("files an object", "analysis", setting("files", to={}), 1, "files is {}, not a list"),
        ("only the mean Euler figure", "solution", setting("euler_errors", "max_log10", to=None), 0, None),
        ("only the largest Euler figure", "solution", setting("euler_errors", "mean_log10", to=None), 0, None),
        ("Euler errors' defined a string", "solution", setting("euler_errors", "defined", to="yes"), 1,
         'euler_errors.defined is "yes", not true or false'),
        ("steps a fraction", "solution", setting("solve", "steps", to=1.5), 1, "solve.steps is 1.5"),
    ]

    def test_each_field(self):
        for what, kind, mutate, status, message in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                meta = (analysis_files if kind == "analysis" else solution_files)(directory)
                mutate(meta)
                source = os.path.join(directory, "a.analysis.json" if kind == "analysis" else "s.json")
                with open(source, "w", encoding="utf-8") as f:
                    json.dump(meta, f)
                if kind == "solution":
                    source = os.path.join(directory, "s.csv")
                picture = os.path.join(directory, "p.png")
                result = run(f"plot-{kind}.py", source, "-o", picture)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.returncode, status, result.stderr)
                if message is None:
                    self.assertEqual(result.stdout, picture + "\n")
                    with open(picture, "rb") as f:
                        self.assertEqual(f.read(4), b"\x89PNG")
                else:
                    self.assertTrue(result.stderr.startswith(f"plot-{kind}: {directory}/"), result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(picture))


@unittest.skipUnless(HAVE_MATPLOTLIB, f"no matplotlib for {sys.executable}")
class WrittenPicture(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.directory = self.scratch.name
        with open(os.path.join(self.directory, "s.json"), "w", encoding="utf-8") as f:
            json.dump(solution_files(self.directory), f)
        self.csv = os.path.join(self.directory, "s.csv")

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_name_asked_for_or_a_refusal(self):
        os.mkdir(os.path.join(self.directory, "taken.png"))
        cases = [  # (-o, exit status, part of the message or the picture's first bytes)
            ("plot", 1, "plot: no extension to tell the picture's format"),
            ("plot.xyz", 1, "plot.xyz: .xyz is not a format matplotlib writes"),
            ("taken.png", 1, "taken.png exists and is not a regular file"),
            ("plot.svg", 0, b"<?xml"),
            ("plot.PDF", 0, b"%PDF"),
        ]
        for name, status, expected in cases:
            with self.subTest(name):
                before = sorted(os.listdir(self.directory))
                out = os.path.join(self.directory, name)
                result = run("plot-solution.py", self.csv, "-o", out)
                self.assertNotIn("Traceback", result.stderr)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 0:
                    self.assertEqual(result.stdout, out + "\n")
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(len(expected)), expected)
                    self.assertEqual(sorted(os.listdir(self.directory)), sorted(before + [name]))
                else:
                    self.assertIn(expected, result.stderr)
                    self.assertEqual(sorted(os.listdir(self.directory)), before)

    def test_an_old_picture_is_replaced_whole_keeping_its_mode(self):
        # A hard link still holds the old picture after the new one is in place:
        # the new one went to a file of its own and was renamed over the name.
        old = os.path.join(self.directory, "p.png")
        write(old, "old picture")
        os.chmod(old, 0o640)
        os.link(old, os.path.join(self.directory, "kept.png"))
        result = run("plot-solution.py", self.csv, "-o", old)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.directory, "kept.png"), "rb") as f:
            self.assertEqual(f.read(), b"old picture")
        with open(old, "rb") as f:
            self.assertEqual(f.read(4), b"\x89PNG")
        self.assertEqual(stat.S_IMODE(os.stat(old).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(self.directory)), ["kept.png", "p.png", "s.csv", "s.json"])


if __name__ == "__main__":
    unittest.main()
