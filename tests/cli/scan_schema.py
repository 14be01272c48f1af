#!/usr/bin/env python3
"""`carvisk scan --json` against its schema for each given world: the demo (drives and a vendor
reader) and the fleet world (readers without a card, cards without the firmware).
Usage: scan_schema.py --exe CARVISK --schema SCHEMA WORLD..."""
import argparse
import json
import os
import subprocess
import sys

import jsonschema


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--schema", required=True)
    parser.add_argument("worlds", nargs="+")
    args = parser.parse_args()
    with open(args.schema, encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    failures = 0
    for world in args.worlds:
        done = subprocess.run([args.exe, "scan", "--json"], env=dict(os.environ, CARVISK_SIM=world),
                              capture_output=True, text=True, timeout=60)
        document = json.loads(done.stdout)
        errors = [f"{e.json_path}: {e.message}" for e in validator.iter_errors(document)]
        if done.returncode != document["carvisk"]["exit_status"]:
            errors.append(f"exit {done.returncode}, the document says {document['carvisk']['exit_status']}")
        if not document["devices"]:
            errors.append("no devices listed")
        print(f"{world}: {len(document['devices'])} devices, {len(errors)} errors")
        for error in errors:
            print("  " + error)
        failures += len(errors)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
