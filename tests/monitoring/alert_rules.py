#!/usr/bin/env python3
"""Unit tests of the shipped alert rules with `promtool test rules`, their input series taken from the
textfiles that `carvisk read --prometheus` wrote over simulated worlds (a healthy card, a worn one,
one wearing out over several readings, a failing reader, a card replaced in its slot).

promtool compares an alert's annotations word for word; their templates are checked by `promtool
check rules` here and rendered by the real Prometheus server in dashboard_queries.py, so this test
runs the rules with their annotations left out and checks which alerts fire, with which labels, when.
Usage: alert_rules.py --exe CARVISK --rules RULES --work FOLDER. Exit 77 without promtool."""
import argparse
import os
import shutil
import subprocess
import sys

import yaml

from monitoring_worlds import SCENARIOS, STEP_SECONDS, as_series, read_steps, series_selector

SKIP = 77


# scenario -> {step at which to evaluate: {alert: [labels of each firing alert]}}; every alert not
# named is expected silent at that step.
EXPECTED = {
    "healthy": {3: {}},
    "worn": {
        0: {"CarviskHealthWarning": [{"device": "K:", "serial": "19088743", "severity": "warning"}],
            "CarviskLifeRemainingLow": [{"device": "K:", "serial": "19088743", "severity": "warning"}],
            "CarviskSpareBlocksLow": [{"device": "K:", "serial": "19088743", "severity": "warning"}]},
    },
    "wearing": {
        # 850 of 1000 cycles used: 15 % left, no bad blocks yet.
        0: {},
        # 890 used: 11 % left; two bad blocks more than a step before.
        2: {"CarviskLaterBadBlocksGrowing": [{"device": "W:", "serial": "19088743", "severity": "warning"}]},
        # 930 used: 7 % left.
        4: {"CarviskHealthWarning": [{"device": "W:", "serial": "19088743", "severity": "warning"}],
            "CarviskLifeRemainingLow": [{"device": "W:", "serial": "19088743", "severity": "warning"}],
            "CarviskLaterBadBlocksGrowing": [{"device": "W:", "serial": "19088743", "severity": "warning"}]},
    },
    "failing": {
        # One failed reading: neither failing for long nor stale yet.
        1: {},
        # Failing since step 1 (45 minutes), the last success 60 minutes old; the failed readings keep
        # the card's serial, so the alerts name the card.
        4: {"CarviskReadFailing": [{"device": "H:", "serial": "19088743", "severity": "warning"}],
            "CarviskReadingStale": [{"device": "H:", "serial": "19088743", "severity": "warning"}]},
    },
    "replaced": {
        1: {},
        2: {"CarviskCardReplaced": [{"device": "R:", "severity": "info"}]},
    },
}


def alert_severities(rules):
    """Every alert of the rules file with its severity."""
    with open(rules, encoding="utf-8") as f:
        document = yaml.safe_load(f)
    return {rule["alert"]: rule["labels"]["severity"] for group in document["groups"] for rule in group["rules"]
            if "alert" in rule}


def rules_without_annotations(rules, target):
    with open(rules, encoding="utf-8") as f:
        document = yaml.safe_load(f)
    for group in document["groups"]:
        for rule in group["rules"]:
            rule.pop("annotations", None)
    with open(target, "w", encoding="utf-8") as f:
        yaml.safe_dump(document, f)


# The node exporter is scraped far more often than the timer reads; a sample every minute keeps each
# reading's value present until the next one (a quarter-hour gap would leave series stale).
SCRAPE_SECONDS = 60


def promtool_values(values):
    per_step = STEP_SECONDS // SCRAPE_SECONDS
    return " ".join(" ".join(["_" if v is None else repr(v)] * per_step) for v in values)


def test_case(scenario, steps, alerts):
    series = as_series(steps)
    case = {
        "interval": f"{SCRAPE_SECONDS}s",
        "input_series": [{"series": series_selector(key), "values": promtool_values(values)}
                         for key, values in sorted(series.items())],
        "alert_rule_test": [],
    }
    for step, firing in EXPECTED[scenario].items():
        for alert in alerts:
            case["alert_rule_test"].append({
                "eval_time": f"{step * STEP_SECONDS}s",
                "alertname": alert,
                "exp_alerts": [{"exp_labels": labels} for labels in firing.get(alert, [])],
            })
    return case


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    promtool = shutil.which("promtool")
    if promtool is None:
        print("SKIPPED: promtool is not installed (Debian prometheus)")
        return SKIP
    check = subprocess.run([promtool, "check", "rules", args.rules], capture_output=True, text=True)
    print(check.stdout + check.stderr)
    if check.returncode != 0:
        return 1

    os.makedirs(args.work, exist_ok=True)
    logic_rules = os.path.join(args.work, "rules-without-annotations.yml")
    rules_without_annotations(args.rules, logic_rules)
    tests = {"rule_files": [logic_rules], "evaluation_interval": "1m", "tests": []}
    for scenario in SCENARIOS:
        steps = read_steps(args.exe, args.work, scenario)
        if not steps[0]:
            print(f"{scenario}: carvisk wrote no metrics")
            return 1
        tests["tests"].append(test_case(scenario, steps, alert_severities(args.rules)))
    test_file = os.path.join(args.work, "alert-tests.yml")
    with open(test_file, "w", encoding="utf-8") as f:
        yaml.safe_dump(tests, f, sort_keys=False)
    run = subprocess.run([promtool, "test", "rules", test_file], capture_output=True, text=True)
    print(run.stdout + run.stderr)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
