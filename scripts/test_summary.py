#!/usr/bin/env python3
"""One line for a preset's test run from CTest's JUnit file: passed, failed, skipped."""
import sys
import xml.etree.ElementTree as ElementTree

preset, path = sys.argv[1], sys.argv[2]
try:
    cases = ElementTree.parse(path).getroot().iter("testcase")
except (OSError, ElementTree.ParseError) as error:
    print(f"{preset}: no test results ({error})")
    sys.exit(1)
passed = failed = skipped = 0
for case in cases:
    status = case.get("status", "")
    if status == "run" and case.find("failure") is None:
        passed += 1
    elif status in ("notrun", "disabled") or case.find("skipped") is not None:
        skipped += 1
    else:
        failed += 1
print(f"{preset}: {passed} passed, {failed} failed, {skipped} skipped")
