#!/usr/bin/env python3
"""Checks that what the documents name exists: paths, tests and commands.

The rules are in tests/README.md ("The docs check"). Only backticked spans outside fenced code
blocks are read; a span is checked when it looks like one of the kinds below, and ignored otherwise.
Exit 0 when every name exists, 1 with one line per missing name.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE_EXTENSIONS = (".h", ".cpp", ".cmake", ".sh", ".py")
PLACEHOLDER = re.compile(r"[<>*{}$\[\]]|\.\.\.")
CTEST_NAME = re.compile(r"^(carvisk|tessaly)_[a-z0-9_]+$")
GTEST_NAME = re.compile(r"^([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9_]*|\*)$")
QTEST_NAME = re.compile(r"^([A-Z][A-Za-z0-9]*Test)::([a-z][A-Za-z0-9_]*)$")
CMAKE_TARGET = re.compile(r"\b(?:add_executable|add_library|add_custom_target)\(\s*([A-Za-z0-9_]+)")
CMAKE_TEST = re.compile(r"\badd_test\(\s*NAME\s+([A-Za-z0-9_]+)")
GTEST_DEFINITION = re.compile(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)")
METRIC = re.compile(r"^(carvisk_[a-z0-9_]+)[{ ]", re.M)
FENCE = re.compile(r"^\s*(```|~~~)")
SPAN = re.compile(r"(`+)(.+?)\1")


def backticked_spans(text):
    """(line number, span) for every inline code span outside fenced blocks."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        for match in SPAN.finditer(line):
            yield number, match.group(2).strip()


def test_column_cells(text):
    """(line number, cell) of the Test column in every row of a table headed with one."""
    column = None
    for number, line in enumerate(text.splitlines(), 1):
        if not line.startswith("|"):
            column = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if column is None:
            column = cells.index("Test") if "Test" in cells else -1
        elif column >= 0 and not set(line.replace("|", "").strip()) <= set("-: "):
            yield number, cells[column] if column < len(cells) else ""


def looks_like_test(name):
    return bool(CTEST_NAME.match(name) or GTEST_NAME.match(name) or QTEST_NAME.match(name))


class Repository:
    def __init__(self, root):
        self.root = root
        self.top_level = {entry for entry in os.listdir(root)
                          if not entry.startswith(".") and entry not in ("build", "out")}
        self.basenames = set()
        self.targets = set()
        self.tests = set()  # registered by some build (also the Windows builds' own)
        self.gtest_sources = set()  # (suite, case) defined in a test source, for cases only other builds compile
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(".") and
                       not (folder == root and d in ("build", "out"))]
            self.basenames.update(files)
            for name in files:
                if name.endswith(".cpp") and os.path.relpath(folder, root).split(os.sep)[0] == "tests":
                    with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                        self.gtest_sources.update(GTEST_DEFINITION.findall(f.read()))
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                        text = f.read()
                    self.targets.update(CMAKE_TARGET.findall(text))
                    self.tests.update(CMAKE_TEST.findall(text))


class Build:
    """The tests registered in one build, and the cases inside its test programs."""

    def __init__(self, build_dir):
        shown = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                               capture_output=True, text=True, check=True)
        self.tests = {}
        for test in json.loads(shown.stdout).get("tests", []):
            self.tests[test["name"]] = test.get("command") or []
        self.gtest_cases = None
        self.qtest_cases = None

    def _programs_holding(self, marker):
        """Test programs registered under their own name (one executable per area) of one framework,
        told by a string its programs hold."""
        for name, command in self.tests.items():
            if command and os.path.basename(command[0]) == name and os.path.isfile(command[0]):
                with open(command[0], "rb") as f:
                    if marker in f.read():
                        yield command[0]

    @staticmethod
    def _run(command, env_extra):
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", **env_extra)
        return subprocess.run(command, capture_output=True, text=True, env=env, timeout=120).stdout

    def gtest(self):
        if self.gtest_cases is None:
            self.gtest_cases = set()
            for program in self._programs_holding(b"gtest_list_tests"):
                suite = None
                for line in self._run([program, "--gtest_list_tests"], {}).splitlines():
                    if not line.startswith(" "):
                        # "Instance/Suite." (parameterised) or "Suite/0." (typed): the suite's own name.
                        parts = line.split("#")[0].strip().rstrip(".").split("/")
                        suite = [part for part in parts if not part.isdigit()][-1]
                    elif suite:
                        case = line.split("#")[0].strip().split("/")[0]
                        self.gtest_cases.add((suite, case))
        return self.gtest_cases

    def qtest(self):
        if self.qtest_cases is None:
            self.qtest_cases = set()
            for program in self._programs_holding(b"QTest"):
                out = self._run([program, "-functions"], {"QT_QPA_PLATFORM": "offscreen"})
                for line in out.splitlines():
                    if line.endswith("()"):
                        self.qtest_cases.add(line[:-2])
        return self.qtest_cases


def program_options(program, subcommand=None):
    """Subcommands and --options a program's help lists."""
    command = [program] + ([subcommand] if subcommand else []) + ["--help"]
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen")
    out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=60).stdout
    options = set(re.findall(r"(--[a-z][a-z0-9-]*)", out))
    section = re.search(r"^Subcommands:\n((?:  .*\n?)*)", out, re.M | re.I)
    subcommands = set(re.findall(r"^\s+([a-z][a-z0-9-]*)", section.group(1), re.M)) if section else set()
    return subcommands, options


class Checker:
    def __init__(self, repo, build, programs, metrics):
        self.metrics = metrics
        self.repo = repo
        self.build = build
        self.programs = programs  # name -> path
        self.help = {}
        self.problems = []

    def fail(self, doc, line, what):
        self.problems.append(f"{os.path.relpath(doc, self.repo.root)}:{line}: {what}")

    def options_of(self, program, subcommand):
        key = (program, subcommand)
        if key not in self.help:
            self.help[key] = program_options(self.programs[program], subcommand)
        return self.help[key]

    def check_path(self, doc, line, token):
        token = re.sub(r"(:\d+)?[.,;:)]*$", "", token)
        if PLACEHOLDER.search(token) or not token:
            return
        if "/" in token:
            first = token.split("/")[0]
            here = os.path.dirname(doc)
            if first in self.repo.top_level:
                base = self.repo.root
            elif first and first not in ("build", "out") and os.path.isdir(os.path.join(here, first)):
                base = here
            else:
                return
            if not os.path.exists(os.path.join(base, token)):
                self.fail(doc, line, f"no such path: {token}")
        elif token.endswith(SOURCE_EXTENSIONS) and re.match(r"^[\w+-][\w.+-]*\.\w+$", token):
            if token not in self.repo.basenames:
                self.fail(doc, line, f"no such file anywhere in the repository: {token}")

    def is_registered_test(self, name):
        return name in self.build.tests or name in self.repo.tests

    def check_test(self, doc, line, name):
        """A CTest name (or a build target or metric), a GoogleTest case or suite, or a Qt Test function.
        True when the name has one of those forms."""
        if CTEST_NAME.match(name):
            if not (self.is_registered_test(name) or name in self.repo.targets or name in self.metrics):
                self.fail(doc, line, f"no registered test, target or metric: {name}")
            return True
        match = GTEST_NAME.match(name)
        if match:
            suite, case = match.groups()
            cases = self.build.gtest()
            # A case only another build compiles (Windows) is found in the test sources.
            cases = cases | self.repo.gtest_sources
            found = any(s == suite for s, _ in cases) if case == "*" else (suite, case) in cases
            if not found:
                self.fail(doc, line, f"no GoogleTest case in a registered test program: {name}")
            return True
        match = QTEST_NAME.match(name)
        if match:
            if match.group(2) not in self.build.qtest():
                self.fail(doc, line, f"no Qt Test function in a registered test program: {name}")
            return True
        return False

    def check_command(self, doc, line, span):
        words = span.split()
        program = words[0]
        if program not in self.programs or len(words) < 2:
            return
        subcommands, _ = self.options_of(program, None)
        subcommand = None
        if re.match(r"^[a-z][a-z0-9-]*$", words[1]):
            if words[1] not in subcommands:
                self.fail(doc, line, f"no {program} command: {words[1]}")
                return
            subcommand = words[1]
        _, options = self.options_of(program, subcommand)
        for word in words[1:]:
            option = word.split("=")[0]
            if option.startswith("--") and option not in options:
                self.fail(doc, line, f"no option {option} of {program}{' ' + subcommand if subcommand else ''}")

    def check_document(self, doc):
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        for line, span in backticked_spans(text):
            if self.check_test(doc, line, span):
                continue
            if " " in span:
                self.check_command(doc, line, span)
            for token in span.split():
                self.check_path(doc, line, token)
        for line, cell in test_column_cells(text):
            names = [span for _, span in backticked_spans(cell) if looks_like_test(span)]
            if not names:
                self.fail(doc, line, "a table line that names no test")
            for name in names:
                # Names that are no test at all were reported above.
                known = name in self.repo.targets or name in self.metrics
                if CTEST_NAME.match(name) and not self.is_registered_test(name) and known:
                    self.fail(doc, line, f"not a registered test: {name}")


def written_metrics(carvisk, world):
    """The metric names `carvisk read --all --prometheus -` writes for the cards of a simulated world."""
    if not carvisk or not world:
        return set()
    # A copy of the world: whatever the reads leave beside it stays away from other tests' worlds.
    with tempfile.TemporaryDirectory() as folder:
        copy = shutil.copy(world, folder)
        env = dict(os.environ, CARVISK_SIM=copy, ASAN_OPTIONS="detect_leaks=0")
        out = subprocess.run([carvisk, "read", "--all", "--prometheus", "-"],
                             capture_output=True, text=True, env=env, timeout=300).stdout
    return set(METRIC.findall(out))


def default_documents(root):
    docs = [os.path.join(root, "README.md")]
    docs += sorted(os.path.join(root, "docs", n) for n in os.listdir(os.path.join(root, "docs")) if n.endswith(".md"))
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (folder == root and d in ("build", "out")))
        if folder != root and "README.md" in files:
            docs.append(os.path.join(folder, "README.md"))
    return docs


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repo", required=True)
    parser.add_argument("--build", required=True, help="the build whose CTest tests are the registered ones")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="a program whose commands and options spans may name (carvisk, tessaly)")
    parser.add_argument("--metrics-world", help="a simulated world; the metrics carvisk writes for it are names too")
    parser.add_argument("documents", nargs="*", help="default: README.md, docs/*.md, every folder's README.md")
    args = parser.parse_args()
    repo = Repository(os.path.abspath(args.repo))
    programs = dict(p.split("=", 1) for p in args.program)
    checker = Checker(repo, Build(args.build), programs, written_metrics(programs.get("carvisk"), args.metrics_world))
    documents = [os.path.abspath(d) for d in args.documents] or default_documents(repo.root)
    for doc in documents:
        checker.check_document(doc)
    for problem in checker.problems:
        print(problem)
    print(f"{len(documents)} documents, {len(checker.problems)} names that do not exist")
    return 1 if checker.problems else 0


if __name__ == "__main__":
    sys.exit(main())
