#!/usr/bin/env python3
"""What carvisk says and exits with for inputs a person gets wrong, one case a row: the exit status,
text that must be said (standard output and error together), and text that must not.
Usage: cli_messages.py --exe CARVISK --demo-world JSON --work FOLDER."""
import argparse
import os
import re
import subprocess
import sys

# (what, arguments, exit status, must say (regular expression), must not say, standard output to)
CASES = [
    ("a Linux disk that is not there", ["read", "/dev/sdb"], 2,
     r"Drive not found, please detect again! /dev/sdb", r"\\\\\.\\"),
    ("a Linux partition that is not there, in JSON", ["read", "/dev/sdz9", "--json"], 2,
     r'"message": "Drive not found, please detect again! /dev/sdz9"', r"\\\\\\\\\."),
    ("not a number", ["read", "E:", "--life-warn", "abc"], 1, r"abc is not a number", r"not in range"),
    ("nan life threshold", ["read", "E:", "--life-warn", "nan"], 1, r"nan is not a number", None),
    ("nan time-out", ["read", "E:", "--timeout", "nan"], 1, r"nan is not a number", None),
    ("infinite threshold", ["read", "E:", "--worn-block-warn", "inf"], 1, r"inf is not a number", None),
    ("out of range", ["read", "E:", "--life-warn", "150"], 1, r"150 is not between 0 and 100", None),
    ("a reader type that is not a whole number", ["read", "E:", "--reader-type", "1.5"], 1,
     r"1.5 is not a whole number", None),
    ("negative spare blocks", ["read", "E:", "--spare-warn", "-1"], 1, r"-1 is not between 0 and 4294967295", None),
    ("history threshold", ["history", "123", "--history", "{work}", "--life-warn", "nan"], 1,
     r"nan is not a number", None),
    # The trace file is an output file like the others: its bit, not the command line's.
    ("a trace that cannot be made", ["read", "E:", "--trace", "/nonexistent/t"], 64, r"trace: .*/nonexistent/t", None),
    ("standard output on a full disk", ["read", "E:", "--json"], 64, r"standard output could not be written", None,
     "/dev/full"),
    ("a text report on a full disk", ["read", "E:"], 64, r"standard output could not be written", None, "/dev/full"),
    ("metrics on a full disk", ["read", "E:", "--prometheus", "-"], 64, r"standard output could not be written",
     None, "/dev/full"),
    # A configuration that cannot be used fails the reading; the command line was right.
    ("an empty configuration", ["read", "E:", "--config", "{work}/empty"], 4, r"Reading failed", None),
    ("recover a drive that is not there", ["recover", "Z:", "--journal", "{work}/journal"], 2,
     r"no drive Z: found", r"nothing to recover"),
    ("recover a drive without a journal", ["recover", "E:", "--journal", "{work}/journal"], 0,
     r"nothing to recover", None),
    ("scan's exit status for a world that does not load", ["scan", "--help"], 0,
     r"2  the simulated world CARVISK_SIM names could not be loaded", None),
    ("one card named twice", ["read", "E:", "E:"], 0, r"(?s)^(?!.*Hardware version.*Hardware version).*E: is the card E: names: read once",
     r"=== E: ==="),
    ("one card named twice, in another case", ["read", "F:", "f:", "--json"], 32,
     r'(?s)"devices": \[\s*\{(?!.*"name": "f:")', None),
]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--demo-world", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.work, "journal"), exist_ok=True)
    open(os.path.join(args.work, "empty"), "w").close()
    env = dict(os.environ, CARVISK_SIM=args.demo_world)
    failures = 0
    for what, arguments, status, say, never, *stdout_to in CASES:
        arguments = [a.replace("{work}", args.work) for a in arguments]
        output = open(stdout_to[0], "w") if stdout_to else subprocess.PIPE
        try:
            done = subprocess.run([args.exe, *arguments], env=env, stdout=output, stderr=subprocess.PIPE, timeout=120)
        finally:
            if stdout_to:
                output.close()
        said = (done.stdout or b"").decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
        problems = []
        if done.returncode != status:
            problems.append(f"exit {done.returncode}, expected {status}")
        if not re.search(say, said):
            problems.append(f"does not say /{say}/")
        if never and re.search(never, said):
            problems.append(f"says /{never}/")
        print(f"{'FAIL' if problems else 'ok  '} {what}: carvisk {' '.join(arguments)}")
        if problems:
            failures += 1
            print("     " + "; ".join(problems) + "\n     " + said.replace("\n", "\n     "))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
