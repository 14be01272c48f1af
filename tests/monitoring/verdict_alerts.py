#!/usr/bin/env python3
"""The shipped alert rules agree with carvisk's verdict on every card of the demo world (and on the
fleet world's implausible and worn cards): `carvisk read --json --prometheus FILE` reads them once,
the textfile becomes promtool's input series, and each card must fire exactly the alerts its verdict
and its reasons (the card's exit bits) call for. A card judged OK fires none.
The built-in slots' world does the same for cards of other families, whose series carry `family`.
Usage: verdict_alerts.py --exe CARVISK --rules RULES --demo-world JSON --fleet-world JSON --slots-world JSON
--work FOLDER.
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


def expected_record_alerts(record):
    """The same for a card of another family: only its life and spare checks are judged, on what the
    family reports."""
    health, common = record["health"], record["common"]
    alerts = {"warning": {"CarviskHealthWarning"}, "failing": {"CarviskHealthFailing"}}.get(health["verdict"], set())
    life, spare = common["life_remaining_percent"], common["spare_blocks"]
    if life is not None and life <= 10:
        alerts.add("CarviskLifeRemainingCritical" if life <= 0 else "CarviskLifeRemainingLow")
    if spare is not None and spare <= 4:
        alerts.add("CarviskSpareBlocksExhausted" if spare <= 0 else "CarviskSpareBlocksLow")
    return alerts


def read_world(exe, world, drives, work, name):
    """(labels, expected alerts, what to print) of each card read, and the textfile's samples."""
    prom = os.path.join(work, f"{name}.prom")
    done = subprocess.run([exe, "read", *drives, "--json", "--prometheus", prom], env=dict(os.environ, CARVISK_SIM=world),
                          capture_output=True, timeout=300, check=False)
    document = json.loads(done.stdout)
    with open(prom, encoding="utf-8") as f:
        samples = parse_textfile(f.read())
    cards = []
    for device in document["devices"]:
        if not device["read"]["success"]:
            raise ValueError(f"{name}: {device['device']['name']} was not read: {json.dumps(device)[:2000]}")
        path = device["device"]["name"]
        labels = {"device": path[len("/dev/"):] if path.startswith("/dev/") else path,
                  "serial": str(device["registers"]["cid"]["serial_number"])}
        cards.append((labels, expected_alerts(device), device["health"]["verdict"],
                      f"{path}: {device['health']['verdict']}, exit bits {device['read']['exit_status']}"))
    for record in document.get("health_records", []):
        if record["status"] != "understood":
            raise ValueError(f"{name}: {record['device']} was not understood: {json.dumps(record)[:2000]}")
        # The serial of the series is the CID's, as the textfile's card_info names it.
        device = record["device"][len("/dev/"):]
        info = next(dict(labels) for metric, labels in samples
                    if metric == "carvisk_card_info" and dict(labels)["device"] == device)
        labels = {"device": device, "serial": info["serial"], "family": record["family"]}
        cards.append((labels, expected_record_alerts(record), record["health"]["verdict"],
                      f"{record['device']} ({record['family']}): {record['health']['verdict']}"))
    if not cards:
        raise ValueError(f"{name}: no card was read: {done.stdout[:2000]!r} {done.stderr[:2000]!r}")
    return cards, samples


def test_case(cards, samples, alerts):
    samples_per_reading = EVAL_SECONDS // SCRAPE_SECONDS + 1
    case = {
        "interval": f"{SCRAPE_SECONDS}s",
        "input_series": [{"series": series_selector(key), "values": " ".join([repr(values[0])] * samples_per_reading)}
                         for key, values in sorted(as_series([samples]).items())],
        "alert_rule_test": [],
    }
    firing = {alert: [] for alert in alerts}  # an alert the rules lack is expected all the same
    for labels, expected, _, _ in cards:
        for alert in expected:
            firing.setdefault(alert, []).append({"exp_labels": dict(labels, severity=alerts.get(alert, "none"))})
    for alert in firing:
        case["alert_rule_test"].append({"eval_time": f"{EVAL_SECONDS}s", "alertname": alert,
                                        "exp_alerts": firing[alert]})
    return case


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--rules", "--demo-world", "--fleet-world", "--slots-world", "--work"):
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
    # The demo as a newcomer reads it, the fleet world's cards whose values cannot be true, and the
    # built-in slots' cards of other families (their series carry a family label).
    worlds = [("demo", args.demo_world, ["--all"]), ("fleet", args.fleet_world, ["I:", "J:", "K:", "M:"]),
              ("slots", args.slots_world, ["--all"])]
    verdicts = set()
    for name, world, drives in worlds:
        try:
            cards, samples = read_world(args.exe, world, drives, args.work, name)
        except ValueError as e:
            failures.append(str(e))
            continue
        for _, expected, verdict, said in cards:
            verdicts.add(verdict)
            print(f"{name} {said} -> {sorted(expected) or 'no alert'}")
        tests["tests"].append(test_case(cards, samples, alerts))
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
