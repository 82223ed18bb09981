#!/usr/bin/env python3
"""Checks that every include between folders of src/ follows the floor plan in the README.

The plan is the table under the README's "## Layout" heading: one row per top-level folder of
src/, its second column the folders it may include ("-" for none). A folder's sub-folders are on
its floor: they follow its row, and a row of a sub-folder that says otherwise breaks the plan.
Includes that do not name a file of src/ (JUCE, the standard library, other packages, generated
headers) are outside the check. Besides the includes, the plan itself must have no circle, and
outside JSON has one way in: juce::JSON's parser is called only from the bounded reader; and
JUCE's XML parsers are called only from the function that reads the program's own SVG pictures
(outside XML is read through core/XmlText). The
local web service (service/) is a program of its own: src/ includes nothing of it, and it
includes nothing of src/.

Usage: check-floors.py [project folder]   (default: the folder above this script)
Exits 1 and names each file, include and rule that breaks the plan; else prints the plan's rows
and how many includes run between folders, none of them back up."""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ROW = re.compile(r'^\|\s*`([^`]+)/`\s*\|([^|]*)\|')
JSON_PARSE = re.compile(r'\bJSON\s*::\s*(parse|fromString)\s*\(')
JSON_READER = "core/BoundedJson.cpp"
XML_PARSE = re.compile(r'\b(parseXML|parseXMLIfTagMatches)\s*\(|\bXmlDocument\b')
XML_READERS = {
    "ui/widgets/EmbeddedSvg.cpp",
}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".mm")


def read_plan(readme):
    """{folder: set of folders it may include}, from the Layout section's table."""
    plan = {}
    in_layout = False
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith("## "):
                in_layout = line.strip() == "## Layout"
                continue
            match = ROW.match(line) if in_layout else None
            if match:
                allowed = {name.strip().strip("`").rstrip("/") for name in match.group(2).split(",")}
                plan[match.group(1)] = {name for name in allowed if name and name not in ("-", "—")}
    return plan


def listed_folders_above(path, plan):
    """The folders holding a path relative to src/ that have a row, outermost first."""
    parts = path.split("/")[:-1]
    return [folder for folder in ("/".join(parts[:end]) for end in range(1, len(parts) + 1)) if folder in plan]


def folder_of(path, plan):
    """The plan's row for a path relative to src/: the outermost listed folder holding it (a
    sub-folder is on its parent's floor)."""
    listed = listed_folders_above(path, plan)
    return listed[0] if listed else None


def find_circle(plan):
    state = {}

    def visit(folder, trail):
        state[folder] = "open"
        for target in sorted(plan.get(folder, ())):
            if state.get(target) == "open":
                return trail + [folder, target]
            if target not in state:
                found = visit(target, trail + [folder])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(plan):
        if folder not in state:
            found = visit(folder, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def check(project):
    """(problems, rows, includes between folders) for the project's tree."""
    src = os.path.join(project, "src")
    plan = read_plan(os.path.join(project, "README.md"))
    problems = []
    between = 0

    if not plan:
        return ["README.md: no floor plan (a table of folders under \"## Layout\")"], 0, 0

    for folder, allowed in sorted(plan.items()):
        for target in sorted(allowed - set(plan)):
            problems.append(f"README.md: {folder}/ may include {target}/, which has no row")
        if "/" in folder:
            above = listed_folders_above(folder, plan)
            parent = above[-1] if above else None
            if parent is None:
                problems.append(f"README.md: {folder}/ has a row but its parent has none; "
                                f"a folder's sub-folders are on its floor")
            elif allowed != plan[parent]:
                problems.append(f"README.md: {folder}/ is off its parent's floor ({parent}/); "
                                f"a folder's sub-folders are on its floor")

    circle = find_circle(plan)
    if circle:
        problems.append("README.md: the floor plan runs in a circle: " + " -> ".join(f + "/" for f in circle))

    for here, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(here, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            own = folder_of(relative, plan)
            if own is None:
                if "/" in relative:
                    problems.append(f"src/{relative}: its folder has no row in the README's floor plan")
                continue

            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    code = line.split("//")[0]
                    if JSON_PARSE.search(code) and relative != JSON_READER:
                        problems.append(f"src/{relative}:{number}: parses JSON with juce::JSON; "
                                        f"outside JSON is read only through the bounded reader ({JSON_READER})")
                    if XML_PARSE.search(code) and relative not in XML_READERS:
                        problems.append(f"src/{relative}:{number}: parses XML with JUCE's parser; outside XML is "
                                        f"read only through core/XmlText, embedded SVG through ui/widgets/EmbeddedSvg")
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = match.group(1)
                    beside = os.path.normpath(os.path.join(here, included))
                    if os.path.isfile(beside) and beside.startswith(src + os.sep):
                        target_path = os.path.relpath(beside, src).replace(os.sep, "/")
                    elif os.path.isfile(os.path.join(src, included)):
                        target_path = os.path.normpath(included).replace(os.sep, "/")
                    else:
                        continue  # a package's, JUCE's or a generated header
                    target = folder_of(target_path, plan)
                    if target is None or target == own:
                        continue
                    between += 1
                    if target in plan[own]:
                        continue
                    problems.append(f"src/{relative}:{number}: includes \"{included}\", "
                                    f"but {own}/ may include only {', '.join(sorted(plan[own])) or 'nothing of src/'}"
                                    f" (README.md, Layout)")
    return problems, len(plan), between


def reaches(here, included, roots, other_root):
    """True when the include, looked up beside the file and then from each root, names a file
    of other_root."""
    for base in [here] + roots:
        candidate = os.path.normpath(os.path.join(base, included))
        if os.path.isfile(candidate):
            return candidate.startswith(other_root + os.sep)
    return False


def check_separate_programs(project):
    """Includes between src/ and service/, either way."""
    problems = []
    sides = [("src", "service", "the product never includes the local service"),
             ("service", "src", "the local service includes nothing of the product")]
    for own, other, rule in sides:
        own_root, other_root = os.path.join(project, own), os.path.join(project, other)
        if not os.path.isdir(own_root) or not os.path.isdir(other_root):
            continue
        for here, _, names in os.walk(own_root):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(here, name)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match and reaches(here, match.group(1), [own_root, project], other_root):
                            relative = os.path.relpath(path, project).replace(os.sep, "/")
                            problems.append(f"{relative}:{number}: includes \"{match.group(1)}\" of {other}/; {rule}")
    return problems


def main():
    project = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems, rows, between = check(os.path.abspath(project))
    problems += check_separate_programs(os.path.abspath(project))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} break(s) of the floor plan")
        return 1
    print(f"floor plan: {rows} rows; {between} includes between folders, 0 of them back up")
    return 0


if __name__ == "__main__":
    sys.exit(main())
