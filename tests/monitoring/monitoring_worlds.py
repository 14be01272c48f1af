"""Readings of simulated cards over time, as the metrics timer takes them: each step writes a world,
runs `carvisk read DRIVE --prometheus FILE` on it into the same textfile (so a failed reading keeps
the last success time of the one before) and keeps what the file held after that step."""
import json
import os
import re
import subprocess

STEP_SECONDS = 15 * 60

# A card that answers to the demo configuration's entry key, with healthy values unless changed.
def card(serial=0x1234567, pe_cycles=3000, erase_mean=300, runtime_bad=0, spare=40):
    return {
        "entryKey": "KDSMART3",
        "header": {"flashPECycle": pe_cycles, "spareBlockCount": spare, "planesPerVPage": 1},
        "cid": {"manufacturerId": 3, "oemId": "SD", "productName": "MON08", "serial": serial,
                "year": 2024, "month": 5},
        "geometry": {"totalVBCountOfFlash": 1000, "totalVBCountWithHash": 1000},
        "tables": {"seed": 7, "erase": {"distribution": "uniform", "mean": erase_mean, "spread": 0},
                   "runtimeBad": runtime_bad},
    }


def drive(name, the_card):
    entry = {"name": name, "removable": True, "fileSystem": "FAT32", "capacity": 8 * 1024**3}
    if the_card is not None:
        entry["card"] = the_card
    return entry


# Scenario name -> (drive name, one card per step; None: the reader holds no card at that step).
SCENARIOS = {
    "healthy": ("E:", [card()] * 4),
    "worn": ("K:", [card(pe_cycles=100, erase_mean=95, spare=2)] * 4),
    # The same card wearing out: erases climb past 90 % of its rating, bad blocks appear.
    "wearing": ("W:", [card(pe_cycles=1000, erase_mean=850 + 20 * i, runtime_bad=2 * i) for i in range(6)]),
    # Read once, then the reader fails to reach the card at every later step.
    "failing": ("H:", [card()] + [None] * 5),
    # Another card put into the same slot.
    "replaced": ("R:", [card(serial=111), card(serial=111), card(serial=222), card(serial=222)]),
}

SAMPLE = re.compile(r'^(?P<name>[a-z_]+)(?P<labels>\{.*\})? (?P<value>\S+)$')


def parse_textfile(text):
    """(metric name, labels as a sorted tuple of pairs) -> value."""
    samples = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        match = SAMPLE.match(line)
        if not match:
            raise ValueError(f"not a sample line: {line!r}")
        labels = tuple(sorted(re.findall(r'([a-z_]+)="((?:[^"\\]|\\.)*)"', match.group("labels") or "")))
        samples[(match.group("name"), labels)] = float(match.group("value"))
    return samples


def read_steps(exe, work, scenario):
    """The textfile after every step of the scenario, parsed, and the step of each success."""
    name, cards = SCENARIOS[scenario]
    folder = os.path.join(work, scenario)
    os.makedirs(folder, exist_ok=True)
    textfile = os.path.join(folder, "carvisk.prom")
    if os.path.exists(textfile):
        os.remove(textfile)
    steps = []
    for step, the_card in enumerate(cards):
        world = os.path.join(folder, f"world{step}.json")
        with open(world, "w", encoding="utf-8") as f:
            json.dump({"drives": [drive(name, the_card)]}, f)
        env = dict(os.environ, CARVISK_SIM=world)
        subprocess.run([exe, "read", name, "--prometheus", textfile], env=env, capture_output=True, timeout=120,
                       check=False)
        with open(textfile, encoding="utf-8") as f:
            text = f.read()
        steps.append(parse_textfile(text))
    return steps


def as_series(steps):
    """Prometheus series over the steps, one sample per step (STEP_SECONDS apart). The success time a
    reading writes is the wall clock of the test; it is moved onto the steps' own time line."""
    last_success_step = None
    series = {}
    for step, samples in enumerate(steps):
        success = any(v == 1.0 for (n, _), v in samples.items() if n == "carvisk_read_success")
        if success:
            last_success_step = step
        for key, value in samples.items():
            if key[0] == "carvisk_last_success_timestamp_seconds":
                value = float(last_success_step * STEP_SECONDS) if last_success_step is not None else value
            series.setdefault(key, [None] * len(steps))[step] = value
    return series


def series_selector(key):
    name, labels = key
    inner = ",".join(f'{k}="{v}"' for k, v in labels if v != "")
    return f"{name}{{{inner}}}"
