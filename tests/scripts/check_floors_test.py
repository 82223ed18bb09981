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
| `top/same/` | core, side, base | a sub-folder row on its parent's floor |

## Next section

| `ignored/` | top | rows of other sections are not the plan |
"""


def make_tree(files, readme=PLAN):
    """files: paths below src/, or below the project when they start with "service/"."""
    root = tempfile.mkdtemp(prefix="floors-")
    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as out:
        out.write(readme)
    for path, text in files.items():
        full = os.path.join(root, path) if path.startswith("service/") else os.path.join(root, "src", path)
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
        ("a sub-folder follows its parent's row", {"core/C.h": "", "top/low/L.cpp": '#include "core/C.h"\n'}, True, []),
        ("a sub-folder row on its parent's floor", {"core/C.h": "", "top/same/L.cpp": '#include "core/C.h"\n',
                                                   "top/T.cpp": '#include "top/same/L.cpp"\n'}, True, []),
        ("a sub-folder is held to its parent's row", {"top/T.h": "", "core/x/B.cpp": '#include "top/T.h"\n'}, False,
         ["src/core/x/B.cpp:1", "core/ may include only base"]),
        ("third-party, JUCE and generated headers are outside", {"base/A.cpp": '#include <vector>\n#include "juce_core/juce_core.h"\n#include "BinaryData.h"\n'}, True, []),
        ("a folder without a row", {"elsewhere/E.cpp": ""}, False, ["src/elsewhere/E.cpp: its folder has no row"]),
        ("JSON parsed outside the bounded reader", {"base/J.cpp": "auto v = juce::JSON::parse (text);\n"}, False,
         ["src/base/J.cpp:1", "bounded reader"]),
        ("JSON in a comment is no call", {"base/J.cpp": "// juce::JSON::parse (text) is not used here\n"}, True, []),
        ("XML parsed with JUCE's parser", {"base/X.cpp": "auto x = juce::parseXML (text);\n"}, False,
         ["src/base/X.cpp:1", "core/XmlText"]),
        ("XML parsed with JUCE's parser by its other names", {"base/X.cpp": "juce::XmlDocument document (text);\n"
                                                                           "auto x = parseXMLIfTagMatches (text, \"svg\");\n"},
         False, ["src/base/X.cpp:1", "src/base/X.cpp:2"]),
        ("XML in a comment is no call", {"base/X.cpp": "// juce::parseXML (text) is not used here\n"}, True, []),
        ("the product's own XML reader is no JUCE parser", {"base/X.cpp": "auto x = parseXmlText (text, error);\n"}, True, []),
        ("the product includes the local service", {"base/A.cpp": '#include "Routes.h"\n', "service/Routes.h": ""}, True, []),
        ("the product includes the local service by its path", {"base/A.cpp": '#include "../../service/Routes.h"\n',
                                                                "service/Routes.h": ""}, False,
         ["src/base/A.cpp:1", "the product never includes the local service"]),
        ("the local service includes the product", {"base/A.h": "", "service/Routes.cpp": '#include "../src/base/A.h"\n'}, False,
         ["service/Routes.cpp:1", "includes nothing of the product"]),
        ("the local service includes its own files", {"base/A.h": "", "service/A.h": "", "service/Routes.cpp": '#include "A.h"\n'}, True, []),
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

    def test_a_sub_folder_row_off_its_parents_floor(self):
        for row, words in [("| `top/low/` | base | below its parent |", "top/low/ is off its parent's floor (top/)"),
                           ("| `top/up/` | core, side, base, top | above its parent |", "top/up/ is off its parent's floor (top/)"),
                           ("| `loose/low/` | base | a parent without a row |", "loose/low/ has a row but its parent has none")]:
            with self.subTest(row):
                readme = PLAN.replace("| `top/same/`", row + "\n| `top/same/`")
                code, report = run(make_tree({"base/A.h": ""}, readme))
                self.assertEqual(code, 1, report)
                self.assertIn(words, report)

    def test_a_passing_plan_counts_its_rows_and_the_includes_between_folders(self):
        code, report = run(make_tree({"base/A.h": "", "core/B.cpp": '#include "base/A.h"\n#include "B.h"\n',
                                      "core/B.h": "", "top/T.cpp": '#include "core/B.h"\n#include "base/A.h"\n'}))
        self.assertEqual(code, 0, report)
        self.assertIn("floor plan: 5 rows; 3 includes between folders, 0 of them back up", report)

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

    def test_the_projects_plan_keeps_the_framework_headless(self):
        with open(os.path.join(os.path.dirname(SCRIPT), "..", "README.md"), encoding="utf-8") as text:
            readme = text.read()
        for folder, header in [("panels", "VwidgetGUI.h"), ("ui", "widgets/AttachedSlider.h"), ("views", "ModeViews.h")]:
            with self.subTest(folder):
                included = f"{folder}/{header}"
                code, report = run(make_tree({included: "", "framework/Vwidget.cpp": f'#include "{included}"\n'}, readme))
                self.assertEqual(code, 1, report)
                self.assertIn(f'src/framework/Vwidget.cpp:1: includes "{included}", but framework/ may include only '
                              'capture, constants, core, platform', report)

    def test_the_projects_plan_lets_only_the_embedded_svg_reader_use_juces_xml_parser(self):
        with open(os.path.join(os.path.dirname(SCRIPT), "..", "README.md"), encoding="utf-8") as text:
            readme = text.read()
        call = "auto xml = juce::parseXML (svg);\n"
        for path, passes in [("ui/widgets/EmbeddedSvg.cpp", True), ("ui/widgets/OtherIcon.cpp", False),
                             ("core/XmlText.cpp", False)]:
            with self.subTest(path):
                code, report = run(make_tree({path: call}, readme))
                self.assertEqual(code == 0, passes, report)
                if not passes:
                    self.assertIn(f"src/{path}:1: parses XML with JUCE's parser", report)

    def test_the_project_itself_passes(self):
        code, report = run(os.path.join(os.path.dirname(SCRIPT), ".."))
        self.assertEqual(code, 0, report)
        self.assertIn("0 of them back up", report)


if __name__ == "__main__":
    unittest.main()
