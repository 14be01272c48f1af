#!/usr/bin/env python3
"""The shipped alert rules agree with carvisk's verdict on every card of the demo world (and on the
fleet world's implausible and worn cards): `carvisk read --json --prometheus FILE` reads them once,
the textfile becomes promtool's input series, and each card must fire exactly the alerts its verdict
and its reasons (the card's exit bits) call for. A card judged OK fires none.
Usage: verdict_alerts.py --exe CARVISK --rules RULES --demo-world JSON --fleet-world JSON --work FOLDER.
Exit 77 without promtool."""
import argparse
import json
import os
import shutil
import subprocess
import sys

import yaml

from alert_rules import SCRAPE_SECONDS, alert_severities, rules_without_annotations
from monitoring_worlds import as_series, parse_textfile, series_selector

SKIP = 77
# Long enough for a rule with `for:` to show whether it holds; the card is read once.
EVAL_SECONDS = 10 * 60


def expected_alerts(device):
    """The alerts a card's verdict calls for, from its JSON: the verdict's level, then one alert per
    reason (exit bit); where a reason has a warning and a critical form, the value picks it."""
    health, bits, derived = device["health"], device["read"]["exit_status"], device["derived"]
    alerts = {"warning": {"CarviskHealthWarning"}, "failing": {"CarviskHealthFailing"}}.get(health["verdict"], set())
    if bits & 4:
        # Nothing else of an implausible reading is judged.
        return alerts | {"CarviskReadingImplausible"}
    if bits & 8:
        alerts.add("CarviskLifeRemainingCritical" if derived["life_remaining_percent"] <= 0
                   else "CarviskLifeRemainingLow")
    if bits & 16:
        spare = derived["spare_blocks"]
        if spare <= 0:
            alerts.add("CarviskSpareBlocksExhausted")
        elif spare <= 4:
            alerts.add("CarviskSpareBlocksLow")
        if derived["later_bad_blocks"] / derived["total_physical_blocks"] > 0.02:
            alerts.add("CarviskBadBlocksHigh")
    if bits & 32:
        alerts.add("CarviskBlocksWorn")
    return alerts


def read_world(exe, world, drives, work, name):
    prom = os.path.join(work, f"{name}.prom")
    done = subprocess.run([exe, "read", *drives, "--json", "--prometheus", prom], env=dict(os.environ, CARVISK_SIM=world),
                          capture_output=True, timeout=300, check=False)
    document = json.loads(done.stdout)
    with open(prom, encoding="utf-8") as f:
        return document["devices"], parse_textfile(f.read())


def test_case(devices, samples, alerts):
    samples_per_reading = EVAL_SECONDS // SCRAPE_SECONDS + 1
    case = {
        "interval": f"{SCRAPE_SECONDS}s",
        "input_series": [{"series": series_selector(key), "values": " ".join([repr(values[0])] * samples_per_reading)}
                         for key, values in sorted(as_series([samples]).items())],
        "alert_rule_test": [],
    }
    firing = {alert: [] for alert in alerts}  # an alert the rules lack is expected all the same
    for device in devices:
        name = device["device"]["name"]
        labels = {"device": name[len("/dev/"):] if name.startswith("/dev/") else name,
                  "serial": str(device["registers"]["cid"]["serial_number"])}
        for alert in expected_alerts(device):
            firing.setdefault(alert, []).append({"exp_labels": dict(labels, severity=alerts.get(alert, "none"))})
    for alert in firing:
        case["alert_rule_test"].append({"eval_time": f"{EVAL_SECONDS}s", "alertname": alert,
                                        "exp_alerts": firing[alert]})
    return case


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--rules", "--demo-world", "--fleet-world", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    promtool = shutil.which("promtool")
    if promtool is None:
        print("SKIPPED: promtool is not installed (Debian prometheus)")
        return SKIP
    os.makedirs(args.work, exist_ok=True)
    logic_rules = os.path.join(args.work, "rules-without-annotations.yml")
    rules_without_annotations(args.rules, logic_rules)
    alerts = alert_severities(args.rules)

    failures = []
    tests = {"rule_files": [logic_rules], "evaluation_interval": f"{SCRAPE_SECONDS}s", "tests": []}
    # The demo as a newcomer reads it, and the fleet world's cards whose values cannot be true.
    worlds = [("demo", args.demo_world, ["--all"]), ("fleet", args.fleet_world, ["I:", "J:", "K:", "M:"])]
    verdicts = set()
    for name, world, drives in worlds:
        devices, samples = read_world(args.exe, world, drives, args.work, name)
        if not devices or not all(d["read"]["success"] for d in devices):
            failures.append(f"{name}: not every card was read: {json.dumps(devices)[:2000]}")
            continue
        for device in devices:
            verdicts.add(device["health"]["verdict"])
            print(f"{name} {device['device']['name']}: {device['health']['verdict']}, exit bits "
                  f"{device['read']['exit_status']} -> {sorted(expected_alerts(device)) or 'no alert'}")
        tests["tests"].append(test_case(devices, samples, alerts))
    # Without a card of each verdict the agreement would be shown for less than the verdict has.
    if verdicts != {"OK", "warning", "failing"}:
        failures.append(f"the worlds hold the verdicts {sorted(verdicts)}, not OK, warning and failing")
    test_file = os.path.join(args.work, "verdict-alert-tests.yml")
    with open(test_file, "w", encoding="utf-8") as f:
        yaml.safe_dump(tests, f, sort_keys=False)
    run = subprocess.run([promtool, "test", "rules", test_file], capture_output=True, text=True)
    print(run.stdout + run.stderr)
    if run.returncode != 0:
        failures.append("promtool: the alerts do not agree with the verdicts")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
