"""The tree's shape check (.ci/structure-check.py) on small trees made for each
case: the folder cycles it must report, with their includes, the include
relations it must let pass, and the README's length limit."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.environ.get("VFI_STRUCTURE_CHECK",
                       os.path.join(os.path.dirname(__file__), "..", "..", ".ci", "structure-check.py"))


def run_check(files, readme_lines=10):
    """Runs the check on a git tree holding files ({path: text}) and a README."""
    with tempfile.TemporaryDirectory() as top:
        files = dict(files, **{"README.md": "line\n" * readme_lines})
        for path, text in files.items():
            os.makedirs(os.path.join(top, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(top, path), "w") as out:
                out.write(text)
        subprocess.run(["git", "init", "-q", top], check=True)
        subprocess.run(["git", "-C", top, "add", "-A"], check=True)
        result = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True)
        return result.returncode, result.stderr


class FolderCycles(unittest.TestCase):
    # (case, files, the lines the report must hold)
    cycles = [
        ("two folders through a header each",
         {"solution/solution.h": '#include "analysis.h"\n', "analysis/analysis.h": '#pragma once\n#include "solution.h"\n'},
         ['solution/solution.h:1: #include "analysis.h" -> analysis/analysis.h',
          'analysis/analysis.h:2: #include "solution.h" -> solution/solution.h']),
        ("a source file on one side, a path relative to the includer on the other",
         {"a/main.cpp": '#include "../b/b.h"\n', "b/b.h": '#include "a.h"\n', "a/a.h": ""},
         ['a/main.cpp:1: #include "../b/b.h" -> b/b.h', 'b/b.h:1: #include "a.h" -> a/a.h']),
        ("three folders in a ring, nested rooms and a path with its folder",
         {"src/device/kernels/k.cuh": '#include "traits.h"\n',
          "src/device/backend/traits.h": '#  include "split/rules.h"\n',
          "src/split/rules.h": '#include "device/kernels/k.cuh"\n'},
         ["src/device/backend, src/device/kernels, src/split",
          'src/split/rules.h:1: #include "device/kernels/k.cuh" -> src/device/kernels/k.cuh']),
        ("a folder and a folder inside it that is not its detail/",
         {"src/vfi.cpp": '#include "solver.h"\n', "src/launch/solver.h": '#include "settings.h"\n',
          "src/settings.h": ""},
         ["src, src/launch", 'src/vfi.cpp:1: #include "solver.h" -> src/launch/solver.h',
          'src/launch/solver.h:1: #include "settings.h" -> src/settings.h']),
    ]

    def test_reports_each_cycle_with_its_includes(self):
        for case, files, expected in self.cycles:
            with self.subTest(case):
                status, report = run_check(files)
                self.assertEqual(status, 1, report)
                for line in expected:
                    self.assertIn(line, report)

    def test_lets_through_what_is_no_cycle(self):
        passing = [
            ("one direction only", {"solution/main.cpp": '#include "analysis.h"\n',
                                    "analysis/analysis.h": '#include "pairfiles.h"\n',
                                    "pairfiles/pairfiles.h": ""}),
            ("a folder and its own parts", {"layer/layer.h": '#include "detail/pool.h"\n',
                                            "layer/detail/pool.h": '#include "layer.h"\n'}),
            ("a folder inside another, one direction", {"src/vfi.cpp": '#include "settings.h"\n',
                                                        "src/launch/solver.h": '#include "settings.h"\n',
                                                        "src/settings.h": ""}),
            ("headers no file in git holds", {"a/a.cpp": '#include "generated.h"\n#include <vector>\n',
                                              "b/b.cpp": '#include "generated.h"\n'}),
            ("an include in a comment of another form", {"a/a.h": '// see #include "b.h"\n', "b/b.h": '#include "a.h"\n'}),
        ]
        for case, files in passing:
            with self.subTest(case):
                status, report = run_check(files)
                self.assertEqual(status, 0, report)


class ReadmeLength(unittest.TestCase):
    def test_fails_beyond_250_lines_only(self):
        for lines, status in [(250, 0), (251, 1)]:
            with self.subTest(lines=lines):
                got, report = run_check({"a/a.h": ""}, readme_lines=lines)
                self.assertEqual(got, status, report)
                if status:
                    self.assertIn("README.md has 251 lines", report)


if __name__ == "__main__":
    unittest.main()
