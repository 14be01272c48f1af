#!/usr/bin/env python3
"""A name `carvisk scan` prints is a name `carvisk read` takes, in the demo world: each one read alone
gives its card's reading (never "Drive not found"), by the reader type the scan shows; a vendor
reader's name also in another case. `read --all` reads the same cards, the vendor reader's included,
and passes over an empty vendor reader as an empty slot.
Usage: scan_names_read.py --exe CARVISK --demo-world WORLD --work FOLDER"""
import argparse
import json
import os
import subprocess
import sys

DEVICE_OPEN = 2  # exit status bit: the device could not be opened


def carvisk(exe, world, *args):
    done = subprocess.run([exe, *args], env=dict(os.environ, CARVISK_SIM=world), capture_output=True, text=True,
                          timeout=120)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--demo-world", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    failures = []

    _, out, _ = carvisk(args.exe, args.demo_world, "scan", "--json")
    scanned = {d["name"]: d["type"] for d in json.loads(out)["devices"]}
    if "vendor" not in scanned.values():
        failures.append(f"the demo world's scan lists no vendor reader: {scanned}")
    readers = [name for name, kind in scanned.items() if kind == "vendor"]
    cases = [(name, name, kind) for name, kind in scanned.items()]
    cases += [(name.upper(), name.upper(), "vendor") for name in readers]
    for given, shown, kind in cases:
        code, out, err = carvisk(args.exe, args.demo_world, "read", given, "--json")
        device = json.loads(out)["devices"][0]
        got = (device["device"]["name"], device["device"]["type"], device["read"]["success"])
        if code & DEVICE_OPEN or got != (shown, kind, True):
            failures.append(f"read {given}: exit {code}, {got}, expected ({shown!r}, {kind!r}, True): "
                            f"{device.get('error')}{err}")

    # --all: every card of the demo world once, one of each verdict.
    code, out, err = carvisk(args.exe, args.demo_world, "read", "--all", "--json")
    devices = json.loads(out)["devices"]
    got = sorted((d["device"]["name"], d["health"]["verdict"] if d["read"]["success"] else "no reading")
                 for d in devices)
    verdicts = sorted(verdict for _, verdict in got)
    if sorted(name for name, _ in got) != sorted(scanned) or verdicts != ["OK", "failing", "warning"]:
        failures.append(f"read --all read {got}, the scan lists {sorted(scanned)}: {err}")

    # An empty vendor reader is an empty slot: nothing read, nothing failed.
    os.makedirs(args.work, exist_ok=True)
    empty = os.path.join(args.work, "empty_reader.json")
    with open(empty, "w", encoding="utf-8") as f:
        json.dump({"readers": [{"devicePath": "usb:1e3d:2022:EMPTY0001"}]}, f)
    code, out, err = carvisk(args.exe, empty, "read", "--all", "--json")
    document = json.loads(out)
    messages = [m["string"] for m in document["carvisk"]["messages"]]
    if code != 0 or document["devices"] or not any("usb:1e3d:2022:EMPTY0001" in m for m in messages):
        failures.append(f"read --all over an empty vendor reader: exit {code}, {document['devices']}, {messages}")

    for failure in failures:
        print(failure)
    print(f"{len(cases)} scan names read back, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
