#!/usr/bin/env python3
"""`carvisk read /dev/mmcblkN` on a world of cards in built-in slots (tests/health/data/slots_world.json):
each family's card decodes to the record its corpus file gives, as text and as JSON that validates
against the schema; --save-raw writes a record that --replay decodes to the same output; the faults
(all 0xFF, a foreign signature, no answer, busy) are never a success; a two-step card that needs a
pause is read with the longer one; a system that refuses the commands is named (CAP_SYS_RAWIO), and
an eMMC then shows the kernel's own estimates.
`scan` lists each card with the family its CID names.
The demo's world (demo/slots_world.json) reads each of its cards.
Usage: slot_cards.py --exe CARVISK --world WORLD --demo-world WORLD --schema SCHEMA --scan-schema SCHEMA
       --work FOLDER"""
import argparse
import json
import os
import shutil
import sys

import jsonschema

from command_checks import check, failures, run


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--world", "--demo-world", "--schema", "--scan-schema", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.environ["CARVISK_SIM"] = args.world
    with open(args.schema, encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    with open(args.world, encoding="utf-8") as f:
        cards = json.load(f)["sdCards"]
    records = os.path.dirname(args.world)

    def read(*words):
        return run(args.exe, "read", *words, timeout=60)

    # The scan lists every card with the family its CID names, sending nothing to any.
    with open(args.scan_schema, encoding="utf-8") as f:
        scan_validator = jsonschema.Draft202012Validator(json.load(f))
    status, out, err = run(args.exe, "scan", "--json", timeout=60)
    scanned = json.loads(out) if out else {}
    check(status == 0 and not list(scan_validator.iter_errors(scanned)), f"scan --json validates (exit {status})")
    named = {c["device"]: c["family"] for c in scanned.get("slot_cards", [])}
    check(len(named) == len(cards) and named.get("/dev/mmcblk5") == "Transcend" and named.get("/dev/mmcblk9") == "eMMC"
          and named.get("/dev/mmcblk2") is None, f"scan names each card's family: {named}")
    status, text, _ = run(args.exe, "scan", timeout=60)
    check("Kingston" in text and "/dev/mmcblk8" in text, "the scan's text lists the cards in slots")

    families = set()
    for card in cards:
        device = card["device"]
        fault = card.get("faults", {})
        status, out, err = read(device, "--json")
        if fault.get("refused"):
            # Without CAP_SYS_RAWIO: said plainly; an eMMC still shows the kernel's own estimates.
            emmc = "lifeTime" in card
            document = json.loads(out) if out else {}
            got = document.get("health_record", {})
            said = " ".join(m["string"] for m in document.get("carvisk", {}).get("messages", []))
            check("CAP_SYS_RAWIO" in said and (status == 0 and got.get("family") == "eMMC" if emmc else
                                               status == 2 and not got),
                  f"{device} ({card['comment']}): exit {status}, {said[:80]}")
            status, _, err = read(device)
            check("CAP_SYS_RAWIO" in err and status == (0 if emmc else 2),
                  f"{device} ({card['comment']}): the text run says it on standard error (exit {status})")
            continue
        document = json.loads(out) if out else {}
        errors = [e.message[:120] for e in validator.iter_errors(document)]
        check(not errors, f"{device}: the JSON validates against the schema {errors[:1]}")
        got = document.get("health_record", {})
        check(got.get("device") == device, f"{device}: the record names the device")
        text_status, text, _ = read(device)
        check(text_status == status and text.startswith("Health record of " + device),
              f"{device}: text and JSON give the same exit status ({text_status}, {status})")
        if fault and "twoStepPauseMicroseconds" not in fault:
            check(status & 4 == 4 and got.get("status") != "understood" and "Verdict" not in text,
                  f"{device} ({card['comment']}): never a success (exit {status}, {got.get('status')})")
            continue
        check(got.get("status") == "understood", f"{device}: understood ({got.get('status')}, {err.strip()})")
        families.add(got.get("family"))
        # The record saved from the card replays to the same output, and to the corpus's reading.
        saved = os.path.join(args.work, os.path.basename(device) + ".json")
        status_saved, text_saved, err = read(device, "--save-raw", saved)
        replay_status, replayed, _ = read("--replay", saved)
        check(status_saved == replay_status and text_saved.split("\n", 1)[1] == replayed.split("\n", 1)[1],
              f"{device}: --replay of --save-raw gives the same output {err.strip()}")
        corpus_status, corpus, _ = read("--replay", os.path.join(records, card["record"]), "--json")
        check(json.loads(corpus)["health_record"].get("common") == got.get("common"),
              f"{device}: the same common values as its corpus record")
        # A masked record keeps the reading and drops the serial number.
        masked = os.path.join(args.work, os.path.basename(device) + "-masked.json")
        read(device, "--save-raw", masked, "--mask-serial")
        with open(masked, encoding="utf-8") as f:
            check(json.load(f).get("serial_masked") is True, f"{device}: --mask-serial marks the record")
    # Apacer and GoodRam share the two-step layout but no CID ID names them: no record of theirs yet.
    check(len(families) >= 9, f"every family with a record is read: {sorted(families)}")

    # The demo's world: one card per family, each understood.
    os.environ["CARVISK_SIM"] = args.demo_world
    with open(args.demo_world, encoding="utf-8") as f:
        demo = json.load(f)["sdCards"]
    shown = set()
    for card in demo:
        status, out, err = read(card["device"], "--json")
        got = json.loads(out)["health_record"] if out else {}
        check(status & 4 == 0 and got.get("status") == "understood", f"demo {card['device']}: understood {err.strip()}")
        shown.add(got.get("family"))
    check(len(shown) == len(demo) - 1, f"the demo shows one card per family: {sorted(shown)}")  # SanDisk twice (WD)
    # --all reads the slots' cards as well: each one's record in "health_records", and a section each.
    status, out, err = read("--all", "--json")
    document = json.loads(out) if out else {}
    errors = [e.message[:120] for e in validator.iter_errors(document)]
    listed = [r.get("device") for r in document.get("health_records", [])]
    check(not errors and listed == [c["device"] for c in demo] and document.get("devices") == [],
          f"read --all --json: every slot card's record, the schema holds {errors[:1]} (exit {status}) {listed}")
    status, out, err = read("--all")
    check(all(f"=== {c['device']} ===" in out for c in demo), f"read --all: a section per card (exit {status})")
    os.environ["CARVISK_SIM"] = args.world

    # The metrics and the history carry these records too; the desktop tool's report has no form for
    # them, and says so.
    prom = os.path.join(args.work, "slot.prom")
    history = os.path.join(args.work, "history")
    shutil.rmtree(history, ignore_errors=True)
    status, out, err = read(cards[5]["device"], "--prometheus", prom, "--history", history)
    with open(prom, encoding="utf-8") as f:
        metrics = f.read()
    check(status == 0 and "Family:" in out and
          'carvisk_spare_blocks{device="mmcblk5",serial="1766476",family="Transcend"} 51' in metrics and
          "carvisk_life_used_ratio{" not in metrics,  # not reported: no sample, never a 0
          f"--prometheus of a Transcend card: exit {status}, {err.strip()[:100]}")
    status, out, err = run(args.exe, "history", "--history", history, "--json", timeout=60)
    readings = json.loads(out)["histories"][0]["readings"] if status == 0 else []
    check(len(readings) == 1 and readings[0]["life_remaining_percent"] == 96 and readings[0]["later_bad_blocks"] == 3,
          f"history reads the record's line: exit {status}, {readings} {err.strip()[:100]}")
    status, out, err = read(cards[5]["device"], "--report", os.path.join(args.work, "slot.report"))
    check(status & 64 == 64 and "report" in err and "Family:" in out,
          f"--report for a card of another family is said to be missing: exit {status}, {err.strip()[:100]}")

    # --trace records the SD commands of a reading: a two-step card's write and read as one batch.
    trace = os.path.join(args.work, "slot.trace")
    kingston = next(c for c in cards if c["device"] == "/dev/mmcblk8")
    status, out, err = read(kingston["device"], "--trace", trace)
    with open(trace, "rb") as f:
        lines = f.read().decode("utf-16").splitlines()[1:]
    batches = [line for line in lines if " sd " in line]
    check(status == 0 and "Family:" in out and len(batches) == 1 and
          "gen_cmd-write 0x00000010 pause=1000us; gen_cmd-read 0x00000021; -> ok" in batches[0],
          f"--trace records the SD commands: exit {status}, {lines}")

    # --save-raw never writes through a link planted at its name, nor into a FIFO: refused, the reading
    # still shown, the link's target untouched.
    planted = os.path.join(args.work, "planted")
    shutil.rmtree(planted, ignore_errors=True)
    os.makedirs(planted)
    victim = os.path.join(planted, "victim")
    with open(victim, "w", encoding="utf-8") as f:
        f.write("keep")
    os.symlink(victim, os.path.join(planted, "link"))
    os.mkfifo(os.path.join(planted, "fifo"))
    for name in ("link", "fifo"):
        status, out, err = read(cards[5]["device"], "--save-raw", os.path.join(planted, name))
        with open(victim, encoding="utf-8") as f:
            kept = f.read() == "keep"
        check(status == 64 and "Family:" in out and "--save-raw" in err and kept,
              f"--save-raw at a planted {name}: refused (exit {status}), {err.strip()[:100]}")
    check(os.path.islink(os.path.join(planted, "link")), "the planted link is left as it was")

    # Wrong uses are command-line errors, and nothing else is read.
    for what, words in (("--mask-serial without --save-raw", [cards[0]["device"], "--mask-serial"]),
                        ("--save-raw of two cards", [cards[0]["device"], cards[1]["device"], "--save-raw",
                                                     os.path.join(args.work, "two.json")])):
        status, out, err = read(*words)
        check(status == 1 and err.strip() != "", f"{what}: exit {status}, {err.strip()[:100]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
