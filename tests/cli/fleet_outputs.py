#!/usr/bin/env python3
"""Checks what `carvisk read` gives scripts and monitoring for every kind of outcome.

Modes:
  json           every outcome's JSON validates against the schema, and the exit status bits are the
                 ones its card calls for (also OR-ed over several cards)
  promtool       `promtool check metrics` accepts the textfile of every outcome
  node-exporter  the real node_exporter, its textfile collector pointed at the output folder on a
                 loopback port, serves the card's metrics
  details        the detail data --func-sel leaves out is absent from the text, the JSON and the
                 metrics, and the verdict does not judge it
Exit 77 (skipped) only when the checking program of the mode is not installed.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import urllib.request

SKIP = 77

DEMO_READER = "\\\\?\\usb#vid_1e3d&pid_2022#sim0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"

# (world, drives, exit status, verdicts or error codes per drive)
CASES = [
    ("demo", ["E:"], 0, ["OK"]),
    ("demo", ["F:"], 32, ["warning"]),  # its most erased blocks past the rated cycles
    ("demo", [DEMO_READER], 16 | 128, ["failing"]),  # the vendor reader's card, by the reader's name: no spares
    ("demo", ["Z:"], 2, [0x100A]),
    ("demo", ["E:", "F:", "Z:"], 2 | 32, ["OK", "warning", 0x100A]),
    ("fleet", ["G:"], 4, [0x3000]),  # no firmware: the command sectors are data
    ("fleet", ["H:"], 2, [0x100D]),  # no card in the reader: said so, not a failed transfer
    ("fleet", ["I:"], 4 | 128, ["failing"]),  # implausible: life far beyond the rated cycles
    ("fleet", ["J:"], 4 | 128, ["failing"]),  # implausible: more bad blocks than blocks
    ("fleet", ["K:"], 8 | 16, ["warning"]),  # worn: life and spare blocks
    ("fleet", ["L:"], 4, [0x3000]),  # no signature
    ("fleet", ["M:"], 0, ["OK"]),  # quotes, backslash and non-ASCII in texts
    ("fleet", ["G:", "K:", "M:"], 4 | 8 | 16, [0x3000, "warning", "OK"]),
    # The demo world's vendor reader: only its JSON is checked, as the vendor transport is being built.
    ("demo", ["--reader-type", "1", "--device", DEMO_READER, "R:"], None, None),
    # A card slower than its time: asked to stop, it ends as a user stop.
    ("fleet", ["T:", "--timeout", "1"], 4, [0x9000]),
]


def run(args, exe, world, drives, prom):
    env = dict(os.environ, CARVISK_SIM=world)
    command = [exe, "read", *drives, "--json", "--prometheus", prom]
    done = subprocess.run(command, env=env, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8")


def outputs(args):
    os.makedirs(args.work, exist_ok=True)
    worlds = {"demo": args.demo_world, "fleet": args.fleet_world}
    for number, (world, drives, status, expect) in enumerate(CASES):
        prom = os.path.join(args.work, f"case{number}.prom")
        code, text = run(args, args.exe, worlds[world], drives, prom)
        yield number, world, drives, status, expect, code, text, prom


def check_json(args):
    import jsonschema

    with open(args.schema, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []
    for number, world, drives, status, expect, code, text, _ in outputs(args):
        where = f"case {number} ({world} {' '.join(drives)})"
        try:
            document = json.loads(text)
        except ValueError as e:
            failures.append(f"{where}: not JSON: {e}")
            continue
        for error in validator.iter_errors(document):
            failures.append(f"{where}: {error.json_path}: {error.message}")
        if document["carvisk"]["exit_status"] != code:
            failures.append(f"{where}: exit {code}, JSON says {document['carvisk']['exit_status']}")
        if status is None:
            continue
        if code != status:
            failures.append(f"{where}: exit {code}, JSON {document['carvisk']['exit_status']}, expected {status}")
        got = [d["health"]["verdict"] if d["read"]["success"] else d["error"]["code"] for d in document["devices"]]
        if got != expect:
            failures.append(f"{where}: outcomes {got}, expected {expect}")
        if "--timeout" in drives:
            device = document["devices"][0]
            if "timed out" not in device["error"]["message"] or device["read"]["duration_seconds"] > 5:
                failures.append(f"{where}: not stopped in time: {device}")
    # A card without Carvisk's own firmware in an ordinary reader: the user learns where another
    # family's record can be read; a card that was read gets no such note.
    for drive, noted in (("G:", True), ("M:", False)):
        done = subprocess.run([args.exe, "read", drive], env=dict(os.environ, CARVISK_SIM=args.fleet_world),
                              capture_output=True, timeout=120)
        said = "passes no SD command through" in done.stderr.decode("utf-8")
        if said != noted:
            failures.append(f"read {drive}: the USB reader note is {'missing' if noted else 'given'}: {done.stderr}")
    # --save-raw of a card read by its own firmware's road: the reading is shown, the missing file said.
    saved = os.path.join(args.work, "own-family-raw.json")
    done = subprocess.run([args.exe, "read", "M:", "--save-raw", saved], env=dict(os.environ, CARVISK_SIM=args.fleet_world),
                          capture_output=True, timeout=120)
    if done.returncode != 64 or "Verdict:" not in done.stdout.decode() or os.path.exists(saved) or \
            "--save-raw" not in done.stderr.decode():
        failures.append(f"read M: --save-raw gave {done.returncode}: {done.stderr.decode()[:200]}")
    done = subprocess.run([args.exe, "scan"], env=dict(os.environ, CARVISK_SIM=args.fleet_world),
                          capture_output=True, timeout=120)
    note = [line for line in done.stdout.decode("utf-8").splitlines() if line.startswith("Note (")]
    if len(note) != 1 or "G:" not in note[0] or "passes no SD command through" not in note[0]:
        failures.append(f"scan does not say what an ordinary USB reader cannot pass: {note}")
    # The text report says the same about an implausible card.
    done = subprocess.run([args.exe, "read", "I:"], env=dict(os.environ, CARVISK_SIM=args.fleet_world),
                          capture_output=True, timeout=120)
    text = done.stdout.decode("utf-8")
    if "Verdict:                          failing" not in text or "Implausible:" not in text:
        failures.append("text report of an implausible card does not say so:\n" + text)
    # History: two readings kept, both read back by `carvisk history`.
    history = os.path.join(args.work, "history")
    shutil.rmtree(history, ignore_errors=True)
    os.makedirs(history)
    env = dict(os.environ, CARVISK_SIM=args.demo_world)
    for _ in range(2):
        subprocess.run([args.exe, "read", "E:", "Z:", "--history", history], env=env, capture_output=True, timeout=120)
    files = os.listdir(history)
    if files != ["SDHE32G-2882400001.jsonl"]:
        failures.append(f"history files {files}")
    done = subprocess.run([args.exe, "history", "2882400001", "--history", history], capture_output=True, timeout=60)
    shown = done.stdout.decode("utf-8")
    if done.returncode != 0 or "2 readings" not in shown or "Estimate:" not in shown:
        failures.append(f"carvisk history gave {done.returncode}:\n{shown}{done.stderr.decode()}")
    return failures


def check_promtool(args):
    promtool = shutil.which("promtool")
    if promtool is None:
        print("promtool not installed")
        return None
    failures = []
    for number, world, drives, _, _, _, _, prom in outputs(args):
        with open(prom, "rb") as f:
            done = subprocess.run([promtool, "check", "metrics"], stdin=f, capture_output=True)
        if done.returncode != 0:
            failures.append(f"case {number} ({world} {' '.join(drives)}): {done.stdout.decode()}{done.stderr.decode()}")
    return failures


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def check_node_exporter(args):
    exporter = args.node_exporter
    if not os.access(exporter, os.X_OK):
        print(f"{exporter} not installed")
        return None
    folder = os.path.join(args.work, "textfiles")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    world = args.demo_world
    code, _ = run(args, args.exe, world, ["E:", "Z:"], os.path.join(folder, "carvisk.prom"))
    if code != 2:
        return [f"carvisk read E: Z: gave exit {code}, expected 2"]
    port = free_loopback_port()
    process = subprocess.Popen(
        [exporter, f"--web.listen-address=127.0.0.1:{port}", "--collector.disable-defaults",
         "--collector.textfile", f"--collector.textfile.directory={folder}"],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    body = ""
    try:
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=2) as answer:
                    body = answer.read().decode("utf-8")
                break
            except OSError:
                if process.poll() is not None:
                    return ["node_exporter ended: " + process.stderr.read().decode()]
                time.sleep(0.2)
    finally:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    expected = [
        'carvisk_read_success{device="E:",serial="2882400001"} 1',
        'carvisk_read_success{device="Z:",serial=""} 0',
        'carvisk_life_remaining_ratio{device="E:",serial="2882400001"}',
        'carvisk_card_info{device="E:",',
        "# TYPE carvisk_erases_total counter",
        "node_textfile_scrape_error 0",
    ]
    missing = [line for line in expected if line not in body]
    # node_exporter orders labels by name, so the info metric is found by its parts.
    if 'hw_version="KD4730"' not in body:
        missing.append('hw_version="KD4730"')
    return [f"not served by node_exporter: {m}" for m in missing] + ([body] if missing else [])


# --func-sel bit: (JSON keys under "derived" or "histograms", metric names, text labels) made from it.
DETAIL_FIELDS = {
    1: (["derived.min_erase_count", "derived.max_erase_count", "histograms.erase_count"],
        ["carvisk_min_block_erases", "carvisk_max_block_erases"],
        ["Min erase count (blocks):", "Max erase count (blocks):", "Erase count histogram"]),
    2: (["histograms.read_count"], [], ["Read count histogram"]),
    4: (["derived.ecc_uncorrectable_blocks"], ["carvisk_ecc_uncorrectable_blocks"], ["ECC uncorrectable blocks:"]),
}


def check_details(args):
    failures = []
    os.makedirs(args.work, exist_ok=True)
    env = dict(os.environ, CARVISK_SIM=args.demo_world)
    # E: is healthy whatever is read; F:'s warning comes from its erase counts alone.
    for drive, selections, verdict_with_erases in (("E:", [0, 1, 2, 4, 6, 7], "OK"), ("F:", [6, 7], "warning")):
        for func_sel in selections:
            where = f"{drive} --func-sel {func_sel}"
            prom = os.path.join(args.work, f"details-{drive[0]}-{func_sel}.prom")
            command = [args.exe, "read", drive, "--func-sel", str(func_sel)]
            done = subprocess.run([*command, "--json", "--prometheus", prom], env=env, capture_output=True,
                                  timeout=120)
            device = json.loads(done.stdout)["devices"][0]
            with open(prom, encoding="utf-8") as f:
                metrics = f.read()
            text = subprocess.run(command, env=env, capture_output=True, timeout=120).stdout.decode("utf-8")
            health = device.get("health", {})
            expected = verdict_with_erases if func_sel & 1 else "OK"
            if health.get("verdict") != expected or health.get("implausible") or "Implausible:" in text:
                failures.append(f"{where}: exit {done.returncode}, health {health}")
            for bit, (keys, metric_names, labels) in DETAIL_FIELDS.items():
                read = bool(func_sel & bit)
                for key in keys:
                    parent, name = key.split(".")
                    if (name in device.get(parent, {})) != read:
                        failures.append(f"{where}: JSON {key} {'missing' if read else 'present'}")
                for metric in metric_names:
                    if (metric + "{" in metrics) != read:
                        failures.append(f"{where}: metric {metric} {'missing' if read else 'present'}")
                for label in labels:
                    if (label in text) != read:
                        failures.append(f"{where}: text '{label}' {'missing' if read else 'present'}")
            # What is always read stays: the header's erase counts and life.
            if "Min erase count (header):" not in text or "carvisk_life_remaining_ratio{" not in metrics:
                failures.append(f"{where}: header values missing")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["json", "promtool", "node-exporter", "details"])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--demo-world", required=True)
    parser.add_argument("--fleet-world", required=True)
    parser.add_argument("--schema")
    parser.add_argument("--work", required=True)
    parser.add_argument("--node-exporter", default="/usr/bin/prometheus-node-exporter")
    args = parser.parse_args()
    check = {"json": check_json, "promtool": check_promtool, "node-exporter": check_node_exporter,
             "details": check_details}[args.mode]
    failures = check(args)
    if failures is None:
        return SKIP
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
