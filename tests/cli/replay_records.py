#!/usr/bin/env python3
"""`carvisk read --replay` over the committed corpus of health records (tests/health/data/records): each
record gives, through the command line, the outcome written beside it (NAME.expect) as text and as
JSON; a record nothing decodes is never a success (exit bit 4, no verdict); a bare 512-byte block with
its argument and the card's CID decodes as the record it came from; wrong uses are command-line errors.
Usage: replay_records.py --exe CARVISK --records FOLDER --work FOLDER"""
import argparse
import json
import os
import shutil
import sys

from command_checks import check, failures, run


def read(exe, *args):
    return run(exe, "read", *args, timeout=60)


def expected(path):
    with open(path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split(": ", 1) for line in f if ": " in line)


def shown(value):
    """A JSON value as the corpus's .expect files write it."""
    if value is None:
        return "not reported"
    if isinstance(value, float):
        return f"{value:g}"
    return str(value)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--records", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    names = sorted(n[:-len(".json")] for n in os.listdir(args.records) if n.endswith(".json"))
    check(len(names) >= 10, f"the corpus holds {len(names)} records")
    for name in names:
        record = os.path.join(args.records, name + ".json")
        want = expected(os.path.join(args.records, name + ".expect"))
        status, out, err = read(args.exe, "--replay", record, "--json")
        got = json.loads(out)["health_record"] if out else {}
        check(got.get("status") == want["status"], f"{name}: status {got.get('status')} (exit {status}) {err.strip()}")
        text_status, text, _ = read(args.exe, "--replay", record)
        check(text_status == status, f"{name}: text and JSON give the same exit status")
        if want["status"] == "understood":
            check(status & 4 == 0 and got.get("family") == want["family"], f"{name}: family {got.get('family')}")
            common = got.get("common", {})
            wrong = {k: (shown(common.get(k)), v) for k, v in want.items()
                     if k not in ("status", "family") and shown(common.get(k)) != v}
            check(not wrong, f"{name}: every common value as the corpus has it {wrong or ''}")
            check("Verdict: " in text, f"{name}: the text has a verdict")
        else:
            check(status & 4 == 4 and "health" not in got and "Verdict" not in text,
                  f"{name}: not understood is never a success (exit {status})")

    # A bare block, as other tools save one: the first block of a record, with its argument and the CID.
    with open(os.path.join(args.records, "longsys.json"), encoding="utf-8") as f:
        longsys = json.load(f)
    block = os.path.join(args.work, "block.bin")
    with open(block, "wb") as f:
        f.write(bytes.fromhex(longsys["gen_cmd"][0]["data"]))
    status, out, err = read(args.exe, "--replay", block, "--gen-cmd-arg", longsys["gen_cmd"][0]["arg"],
                           "--cid", longsys["cid"], "--json")
    check(status == 0 and json.loads(out)["health_record"].get("family") == "Longsys",
          f"a bare block decodes as its record (exit {status}) {err.strip()}")

    short = os.path.join(args.work, "short.bin")
    with open(short, "wb") as f:
        f.write(b"\0" * 100)
    for what, words in (("a bare block without --cid", ["--replay", block, "--gen-cmd-arg", "0x1"]),
                        ("a bare block of 100 bytes", ["--replay", short, "--gen-cmd-arg", "0x1", "--cid", longsys["cid"]]),
                        ("a missing file", ["--replay", os.path.join(args.work, "none.json")]),
                        ("--replay with a drive", ["E:", "--replay", block]),
                        ("--cid without --replay", ["E:", "--cid", longsys["cid"]])):
        status, out, err = read(args.exe, *words)
        check(status == 1 and err.strip() != "" and out == "", f"{what}: exit {status}, {err.strip()[:100]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
