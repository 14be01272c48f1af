#!/usr/bin/env python3
"""The docs check reports exactly the planted names of data/planted.md, and nothing it should pass."""

import subprocess
import sys

EXPECTED = """\
tests/docs/data/planted.md:6: no such path: library/transport/no_such_reader.cpp
tests/docs/data/planted.md:6: no such file anywhere in the repository: no_such_header.h
tests/docs/data/planted.md:6: no registered test, target or metric: carvisk_no_such_test
tests/docs/data/planted.md:7: no GoogleTest case in a registered test program: NoSuchSuite.NoSuchCase
tests/docs/data/planted.md:7: no option --no-such-option of carvisk read
tests/docs/data/planted.md:7: no carvisk command: frobnicate
tests/docs/data/planted.md:19: no registered test, target or metric: carvisk_no_such_test
tests/docs/data/planted.md:18: not a registered test: carvisk_common
tests/docs/data/planted.md:20: a table line that names no test
1 documents, 9 names that do not exist
"""

result = subprocess.run([sys.executable] + sys.argv[1:], capture_output=True, text=True)
if result.returncode != 1 or result.stdout != EXPECTED:
    print(f"exit {result.returncode}, expected 1\n--- got\n{result.stdout}{result.stderr}--- expected\n{EXPECTED}")
    sys.exit(1)
