#!/usr/bin/env python3
"""`carvisk history` as a person and a script read it: every card of the folder when none is named, the
readings and forecast as JSON, and the chart (--plot FILE.svg) with each card's line, its forecast and
the warning threshold; a chart file that cannot be written is the output-file bit, never a half file.
The history is what `read --history` wrote for two demo cards, spread over forty days.
The demo's own history (demo/history) must give a newcomer a trend and a forecast.
Usage: history_views.py --exe CARVISK --demo-world WORLD --demo-history FOLDER --work FOLDER"""
import argparse
import json
import os
import shutil
import sys
import xml.etree.ElementTree as ElementTree

from command_checks import check, failures, run

DAY = 86400
SVG = "{http://www.w3.org/2000/svg}"


def spread_over_days(path, days, life_per_day):
    """The file's one reading as `days` readings a day apart, remaining life falling by `life_per_day`
    (and the erases growing with it)."""
    with open(path, encoding="utf-8") as f:
        line = json.loads(f.readline())
    start = line["time_t"] - days * DAY
    derived = line["reading"]["derived"]
    life, erases = derived["life_remaining_percent"], derived["total_erase_count"]
    with open(path, "w", encoding="utf-8") as f:
        for day in range(days + 1):
            line["time_t"] = start + day * DAY
            derived["life_remaining_percent"] = life + (days - day) * life_per_day
            derived["total_erase_count"] = erases - int((days - day) * life_per_day * 1000)
            f.write(json.dumps(line) + "\n")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--exe", "--demo-world", "--demo-history", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    history = os.path.join(args.work, "history")
    os.makedirs(args.work)
    os.environ["CARVISK_SIM"] = args.demo_world
    run(args.exe, "read", "E:", "F:", "--history", history)
    files = sorted(os.listdir(history))
    check(len(files) == 2, f"read --history kept one file per card: {files}")
    worn = [f for f in files if "19088743" in f][0]
    steady = [f for f in files if f != worn][0]
    spread_over_days(os.path.join(history, worn), 40, 0.5)    # 0.5 % a day: the forecast lies ahead
    spread_over_days(os.path.join(history, steady), 40, 0.0)  # not erased: nothing to extrapolate

    status, out, err = run(args.exe, "history", "--history", history)
    check(status == 0 and out.count("History of ") == 2, f"history without a card shows every card (exit {status})")

    status, out, err = run(args.exe, "history", "--history", history, "--json")
    document = json.loads(out) if status == 0 else {}
    cards = {h["card"]: h for h in document.get("histories", [])}
    check("json_format_version" in document and len(cards) == 2, "--json: the common envelope and both cards")
    worn_card = cards.get(worn[:-len(".jsonl")], {})
    check(len(worn_card.get("readings", [])) == 41, "--json: every reading of the worn card")
    forecast = worn_card.get("forecast", {})
    check(forecast.get("possible") and abs(forecast.get("life_percent_per_day", 0) - 0.5) < 1e-6
          and forecast.get("threshold_time_t", 0) > worn_card["readings"][-1]["time_t"],
          f"--json: the worn card's forecast ({forecast})")
    check(not cards.get(steady[:-len(".jsonl")], {}).get("forecast", {}).get("possible", True),
          "--json: no forecast for a card that was not erased")

    chart = os.path.join(args.work, "life.svg")
    status, out, err = run(args.exe, "history", "--history", history, "--plot", chart, "--life-warn", "20")
    check(status == 0, f"--plot: exit {status} {err.strip()}")
    root = ElementTree.parse(chart).getroot()
    lines = root.findall(f"{SVG}polyline")
    check(len(lines) == 2 and all(len(l.get("points").split()) == 41 for l in lines),
          "--plot: one line of 41 points per card")
    threshold = [l for l in root.findall(f"{SVG}line") if l.get("class") == "threshold"]
    forecasts = [l for l in root.findall(f"{SVG}line") if l.get("class") == "forecast"]
    # The plot area runs from y 30 (100 %) to y 360 (0 %): 20 % lies at 294.
    check(len(threshold) == 1 and abs(float(threshold[0].get("y1")) - 294.0) < 0.2, "--plot: the threshold at 20 %")
    check(len(forecasts) == 1, "--plot: a forecast line for the worn card only")

    fifo = os.path.join(args.work, "fifo.svg")
    os.mkfifo(fifo)
    for target, expected, what in ((fifo, 64, "a FIFO"), ("", 1, "an empty name"),
                                   (os.path.join(args.work, "no", "such.svg"), 64, "a missing folder")):
        status, out, err = run(args.exe, "history", "--history", history, "--plot", target)
        check(status == expected and err.strip() != "", f"--plot to {what}: exit {status}, {err.strip()}")
    empty = os.path.join(args.work, "empty")
    os.makedirs(empty)
    status, out, err = run(args.exe, "history", "--history", empty)
    check(status == 1 and "no history files" in err, f"an empty folder: exit {status}, {err.strip()}")

    status, out, err = run(args.exe, "history", "--history", args.demo_history, "--json")
    demo = json.loads(out).get("histories", []) if status == 0 else []
    check(len(demo) == 1 and len(demo[0]["readings"]) >= 10 and demo[0]["forecast"].get("threshold_time_t"),
          "the demo history: one card, a trend of readings and a forecast date")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
