#!/usr/bin/env python3
"""Table test of scripts/check-floors.py over small project trees made here."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-floors.py")

PLAN = """# A project

## Layout

| folder | may include | what it holds |
|---|---|---|
| `base/` | - | the ground floor |
| `core/` | base | the middle |
| `side/` | base | beside the middle |
| `top/` | core, side, base | the top |
| `top/low/` | base | a sub-folder below its parent |

## Next section

| `ignored/` | top | rows of other sections are not the plan |
"""


def make_tree(files, readme=PLAN):
    root = tempfile.mkdtemp(prefix="floors-")
    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as out:
        out.write(readme)
    for path, text in files.items():
        full = os.path.join(root, "src", path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)
    return root


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class FloorCheck(unittest.TestCase):
    # (name, files, passes, words the report must hold)
    cases = [
        ("allowed downward include", {"base/A.h": "", "core/B.cpp": '#include "base/A.h"\n'}, True, []),
        ("own folder and its sub-folders without a row", {"core/x/A.h": "", "core/B.cpp": '#include "core/x/A.h"\n'}, True, []),
        ("relative include beside the file", {"core/A.h": "", "core/B.cpp": '#include "A.h"\n'}, True, []),
        ("upward include", {"top/T.h": "", "core/B.cpp": '#include "top/T.h"\n'}, False,
         ["src/core/B.cpp:1", '"top/T.h"', "core/ may include only base"]),
        ("sideways include not in the row", {"side/S.h": "", "core/B.cpp": "// a\n#include \"side/S.h\"\n"}, False,
         ["src/core/B.cpp:2", '"side/S.h"']),
        ("a sub-folder with a row of its own is held to it", {"core/C.h": "", "top/low/L.cpp": '#include "core/C.h"\n'}, False,
         ["src/top/low/L.cpp:1", "top/low/ may include only base"]),
        ("the parent reaches a sub-folder with a row of its own only through its row", {"top/low/L.h": "", "top/T.cpp": '#include "top/low/L.h"\n'}, False,
         ["top/ may include only base, core, side"]),
        ("third-party, JUCE and generated headers are outside", {"base/A.cpp": '#include <vector>\n#include "juce_core/juce_core.h"\n#include "BinaryData.h"\n'}, True, []),
        ("a folder without a row", {"elsewhere/E.cpp": ""}, False, ["src/elsewhere/E.cpp: its folder has no row"]),
        ("JSON parsed outside the bounded reader", {"base/J.cpp": "auto v = juce::JSON::parse (text);\n"}, False,
         ["src/base/J.cpp:1", "bounded reader"]),
        ("JSON in a comment is no call", {"base/J.cpp": "// juce::JSON::parse (text) is not used here\n"}, True, []),
    ]

    def test_table(self):
        for name, files, passes, words in self.cases:
            with self.subTest(name):
                code, report = run(make_tree(files))
                self.assertEqual(code == 0, passes, report)
                for word in words:
                    self.assertIn(word, report)

    def test_circle_in_the_plan(self):
        readme = PLAN.replace("| `base/` | - |", "| `base/` | top |")
        code, report = run(make_tree({"base/A.h": ""}, readme))
        self.assertEqual(code, 1)
        self.assertIn("runs in a circle", report)

    def test_row_naming_an_unknown_folder(self):
        readme = PLAN.replace("| `side/` | base |", "| `side/` | base, nowhere |")
        code, report = run(make_tree({"base/A.h": ""}, readme))
        self.assertEqual(code, 1)
        self.assertIn("side/ may include nowhere/, which has no row", report)

    def test_the_projects_plan_refuses_the_framework_including_the_product(self):
        with open(os.path.join(os.path.dirname(SCRIPT), "..", "README.md"), encoding="utf-8") as text:
            readme = text.read()
        code, report = run(make_tree({"app/Product.h": "", "framework/Host.cpp": '#include "app/Product.h"\n'}, readme))
        self.assertEqual(code, 1, report)
        self.assertIn('src/framework/Host.cpp:1: includes "app/Product.h", but framework/ may include only', report)

    def test_the_project_itself_passes(self):
        code, report = run(os.path.join(os.path.dirname(SCRIPT), ".."))
        self.assertEqual(code, 0, report)


if __name__ == "__main__":
    unittest.main()
