#!/usr/bin/env python3
"""The shipped Grafana dashboard and alert rules against the real servers, on loopback only: the real
node_exporter serves the textfile that `carvisk read --prometheus` rewrites over several readings of a
simulated fleet (a healthy card, a worn one, one wearing out, a reader that loses its card), the real
Prometheus server scrapes it and evaluates the rules, and every query of every panel and variable of
the dashboard, run through Prometheus's HTTP API, returns series. The firing alerts' annotations name
the device and the serial.
Usage: dashboard_queries.py --exe CARVISK --dashboard JSON --rules RULES --work FOLDER.
Exit 77 when prometheus or prometheus-node-exporter is not installed."""
import argparse
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request

from monitoring_worlds import SCENARIOS, drive

SKIP = 77
FLEET = ["healthy", "worn", "wearing", "failing"]
READINGS = 4
SCRAPE = "1s"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, path, **query):
    url = f"http://127.0.0.1:{port}{path}"
    if query:
        url += "?" + urllib.parse.urlencode(query, doseq=True)
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)


def wait_ready(port, path, deadline):
    while time.monotonic() < deadline:
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=2).read()
            return True
        except OSError:
            time.sleep(0.2)
    return False


def slot_cards(slots_world):
    """The built-in slots' cards of another family, their record files named from anywhere."""
    with open(slots_world, encoding="utf-8") as f:
        cards = json.load(f)["sdCards"]
    folder = os.path.dirname(os.path.abspath(slots_world))
    return [dict(c, record=os.path.normpath(os.path.join(folder, c["record"]))) for c in cards]


def write_fleet_world(path, step, slots):
    drives = []
    for scenario in FLEET:
        name, cards = SCENARIOS[scenario]
        drives.append(drive(name, cards[min(step, len(cards) - 1)]))
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"drives": drives, "sdCards": slots}, f)
    return [SCENARIOS[s][0] for s in FLEET] + [c["device"] for c in slots]


def panel_queries(dashboard):
    for panel in dashboard["panels"]:
        for target in panel.get("targets", []):
            yield panel["title"], target["expr"]


def concrete(expr):
    # What Grafana puts in for the variables when "All" is chosen, and a rate window that holds several
    # of this test's one-second scrapes.
    return (expr.replace("$instance", ".*").replace("$device", ".*").replace("$serial", ".*")
            .replace("$__rate_interval", "30s"))


def rule_limits(rules_text, metric):
    """The warning and critical limits the alert rules (held to the verdict by promtool) give `metric`:
    `(METRIC <= WARN and METRIC > CRIT)` and `(METRIC <= CRIT)`."""
    warn = re.search(re.escape(metric) + r" <= ([0-9.]+) and " + re.escape(metric) + r" > ([0-9.]+)", rules_text)
    return float(warn.group(1)), float(warn.group(2))


def colours_at_or_below(thresholds, warn, crit):
    """Red at or below `crit`, amber at or below `warn`, green above, with Grafana's steps (a value takes
    the colour of the highest step it reaches)."""
    steps = thresholds.get("steps", [])
    if [step["color"] for step in steps] != ["red", "orange", "green"] or steps[0]["value"] is not None:
        return False
    return crit < steps[1]["value"] <= crit + 0.001 and warn < steps[2]["value"] <= warn + 0.001


def check_dashboard(dashboard, rules_text):
    """What the file must say before any server runs: a host variable and per-card legends, so that E:
    on two hosts are two cards; the verdict's colours on the health panels; one row per card in the
    table of last successful readings; panels for the verdict's reasons and for worn blocks."""
    failures = []
    variables = [v["name"] for v in dashboard["templating"]["list"]]
    if "instance" not in variables:
        failures.append("no instance (host) variable")
    panels = {p["title"]: p for p in dashboard["panels"]}
    for title, panel in panels.items():
        for target in panel.get("targets", []):
            if "$device" in target["expr"] and "$instance" not in target["expr"]:
                failures.append(f"{title}: {target['expr']} does not filter by host")
            if "{{device}}" in target.get("legendFormat", "") and "{{instance}}" not in target["legendFormat"]:
                failures.append(f"{title}: the legend {target['legendFormat']} does not name the host")
    life = rule_limits(rules_text, "carvisk_life_remaining_ratio")
    spare = rule_limits(rules_text, "carvisk_spare_blocks")
    for title in ("Lowest life remaining", "Life remaining"):
        thresholds = panels.get(title, {}).get("fieldConfig", {}).get("defaults", {}).get("thresholds", {})
        if not colours_at_or_below(thresholds, *life):
            failures.append(f"{title}: not red at or below {life[1]} and amber at or below {life[0]}")
    blocks = panels.get("Bad and spare blocks", {})
    spare_ref = [t["refId"] for t in blocks.get("targets", []) if "carvisk_spare_blocks" in t["expr"]]
    spare_colours = [prop["value"] for o in blocks.get("fieldConfig", {}).get("overrides", [])
                     if o["matcher"].get("options") in spare_ref for prop in o["properties"] if prop["id"] == "thresholds"]
    if not (spare_colours and colours_at_or_below(spare_colours[0], *spare)):
        failures.append(f"Bad and spare blocks: spare blocks not red at or below {spare[1]}, amber at or below {spare[0]}")
    for title in ("Failing readings", "Stale cards", "Worn blocks", "Last successful reading"):
        if not panels.get(title, {}).get("fieldConfig", {}).get("defaults", {}).get("thresholds"):
            failures.append(f"{title}: no thresholds")
    table = panels.get("Last successful reading", {})
    if not table.get("transformations") or any(t.get("format") != "table" for t in table.get("targets", [])):
        failures.append("Last successful reading: not a table query with a transformation")
    exprs = " ".join(t["expr"] for p in dashboard["panels"] for t in p.get("targets", []))
    if "carvisk_health_reason" not in exprs:
        failures.append("no panel shows the verdict's reasons")
    if "carvisk_max_block_erases" not in exprs or "carvisk_rated_erase_cycles" not in exprs:
        failures.append("no panel shows worn blocks")
    return failures


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--dashboard", "--rules", "--slots-world", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with open(args.dashboard, encoding="utf-8") as f:
        dashboard = json.load(f)
    with open(args.rules, encoding="utf-8") as f:
        rules_text = f.read()
    failures = check_dashboard(dashboard, rules_text)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    prometheus = shutil.which("prometheus")
    exporter = shutil.which("prometheus-node-exporter") or shutil.which("node_exporter")
    if prometheus is None or exporter is None:
        print("SKIPPED: prometheus or prometheus-node-exporter is not installed")
        return SKIP

    shutil.rmtree(args.work, ignore_errors=True)
    textfiles = os.path.join(args.work, "textfiles")
    os.makedirs(textfiles)
    exporter_port, prometheus_port = free_port(), free_port()
    config = os.path.join(args.work, "prometheus.yml")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"global:\n  scrape_interval: {SCRAPE}\n  evaluation_interval: {SCRAPE}\n"
                f"rule_files:\n  - {os.path.abspath(args.rules)}\n"
                f"scrape_configs:\n  - job_name: node\n    static_configs:\n"
                f"      - targets: ['127.0.0.1:{exporter_port}']\n")
    logs = open(os.path.join(args.work, "servers.log"), "w", encoding="utf-8")
    servers = [
        subprocess.Popen([exporter, f"--web.listen-address=127.0.0.1:{exporter_port}",
                          "--collector.disable-defaults", "--collector.textfile",
                          f"--collector.textfile.directory={textfiles}"], stdout=logs, stderr=logs),
        subprocess.Popen([prometheus, f"--config.file={config}", f"--web.listen-address=127.0.0.1:{prometheus_port}",
                          f"--storage.tsdb.path={os.path.join(args.work, 'tsdb')}"], stdout=logs, stderr=logs),
    ]
    failures = []
    try:
        deadline = time.monotonic() + 60
        if not (wait_ready(exporter_port, "/metrics", deadline) and wait_ready(prometheus_port, "/-/ready", deadline)):
            print("the servers did not come up; see", logs.name)
            return 1
        textfile = os.path.join(textfiles, "carvisk.prom")
        # Two cards of other families beside the fleet: a Transcend SD card and an eMMC.
        slots = [c for c in slot_cards(args.slots_world) if c["device"] in ("/dev/mmcblk5", "/dev/mmcblk9")]
        for step in range(READINGS):
            world = os.path.join(args.work, f"world{step}.json")
            devices = write_fleet_world(world, step, slots)
            subprocess.run([args.exe, "read", *devices, "--prometheus", textfile],
                           env=dict(os.environ, CARVISK_SIM=world), capture_output=True, timeout=120, check=False)
            time.sleep(3)  # several scrapes of every reading
        time.sleep(2)

        queries = list(panel_queries(dashboard))
        for variable in dashboard["templating"]["list"]:
            if variable["type"] == "query":
                queries.append((f"variable {variable['name']}", variable["definition"]))
        for title, expr in queries:
            if expr.startswith("label_values("):
                # label_values(SELECTOR, LABEL): the series API with the selector, then the label's values.
                inner = expr[len("label_values("):-1]
                selector, label = inner.rsplit(",", 1)
                answer = get(prometheus_port, "/api/v1/series", **{"match[]": concrete(selector.strip())})
                values = {s.get(label.strip()) for s in answer["data"]} - {None, ""}
                ok = answer["status"] == "success" and values
            else:
                answer = get(prometheus_port, "/api/v1/query", query=concrete(expr))
                ok = answer["status"] == "success" and answer["data"]["result"]
            print(f"{'ok ' if ok else 'EMPTY'} {title}: {expr}")
            if not ok:
                failures.append(f"{title}: {expr} returned no series")
            elif title == "Last successful reading":
                # One row per card: every series a card of its own (host, device, serial).
                cards = [(r["metric"].get("instance"), r["metric"].get("device"), r["metric"].get("serial"))
                         for r in answer["data"]["result"]]
                if len(cards) != len(set(cards)):
                    failures.append(f"{title}: more than one row for a card: {cards}")
            elif title == "Cards by family":
                counts = {r["metric"].get("family"): r["value"][1] for r in answer["data"]["result"]}
                # The failing card's last reading failed: it has no identity to count.
                if counts != {"own SMART firmware": str(len(FLEET) - 1), "Transcend": "1", "eMMC": "1"}:
                    failures.append(f"{title}: {counts}")

        rules = get(prometheus_port, "/api/v1/rules")
        for group in rules["data"]["groups"]:
            for rule in group["rules"]:
                if rule.get("health") != "ok":
                    failures.append(f"rule {rule['name']}: {rule.get('health')} {rule.get('lastError', '')}")
        alerts = get(prometheus_port, "/api/v1/alerts")["data"]["alerts"]
        worn = [a for a in alerts if a["labels"].get("alertname") == "CarviskLifeRemainingLow"
                and a["labels"].get("device") == "K:"]
        if not worn:
            failures.append("CarviskLifeRemainingLow did not fire for the worn card K:")
        for alert in worn:
            text = alert["annotations"].get("summary", "") + alert["annotations"].get("description", "")
            print("alert:", alert["labels"]["alertname"], "-", alert["annotations"].get("description", ""))
            if "K:" not in text or alert["labels"].get("serial", "?") not in text:
                failures.append(f"the alert's annotations do not name the device and serial: {text}")
        # The verdict's alert names its reasons, looked up by the template among the reason series.
        verdict = [a for a in alerts if a["labels"].get("alertname") == "CarviskHealthWarning"
                   and a["labels"].get("device") == "K:"]
        for alert in verdict:
            print("alert:", alert["labels"]["alertname"], "-", alert["annotations"].get("description", ""))
        if not any("reasons: blocks_bad life_low" in a["annotations"].get("description", "") for a in verdict):
            failures.append(f"CarviskHealthWarning of K: does not name its reasons: {verdict}")
    finally:
        for server in servers:
            server.terminate()
        for server in servers:
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
        logs.close()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
