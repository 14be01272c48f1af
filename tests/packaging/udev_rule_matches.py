#!/usr/bin/env python3
"""Which devices the udev rule gives to the seat's user (the uaccess tag), judged from the rule text.

`udevadm test` needs the devices in the running kernel's sysfs (a card reader on USB, an SD slot, an
eMMC board); this host has none, so the rule is evaluated here as udev evaluates it, against mocked
devices: match keys on the device (ACTION, SUBSYSTEM, KERNEL, ENV, ATTR), parent keys that must all
match one device of the parent chain (SUBSYSTEMS, ATTRS), PROGRAM as the exit status of
`carvisk card-slot` (what it answers on a machine's sysfs is tested under umockdev), GOTO and LABEL.
Any other key fails the test, so the evaluator cannot silently skip what the rule asks.

usage: udev_rule_matches.py RULE_TEMPLATE VENDOR PRODUCT
"""
import fnmatch
import re
import sys

KEY = re.compile(r'\s*([A-Z]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*,?')


def parse(text):
    rules = []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        keys, pos = [], 0
        while pos < len(line):
            m = KEY.match(line, pos)
            if not m:
                raise SystemExit(f"cannot parse rule line: {line}")
            keys.append(m.groups())
            pos = m.end()
        rules.append(keys)
    return rules


def glob(value, pattern):
    return any(fnmatch.fnmatchcase(value or "", p) for p in pattern.split("|"))


class Device:
    # helper: the exit status of `carvisk card-slot` for the device (0 card slot, 1 not, 127 missing).
    def __init__(self, name, subsystem, kernel, env=None, attrs=None, parents=(), helper=1, action="add"):
        self.name, self.subsystem, self.kernel = name, subsystem, kernel
        self.env, self.attrs, self.parents = env or {}, attrs or {}, list(parents)
        self.helper, self.action = helper, action

    def chain(self):  # the device itself, then its parents upwards
        return [{"subsystem": self.subsystem, "kernel": self.kernel, "attrs": self.attrs}] + self.parents


def tagged(rules, device):
    tags, label = set(), None
    for keys in rules:
        if label is not None:
            if any(k == "LABEL" and v == label for k, _, _, v in keys):
                label = None
            continue
        matched, parent_keys = True, []
        for key, attr, op, value in keys:
            if op not in ("==", "!="):
                continue
            if key in ("SUBSYSTEMS", "ATTRS", "KERNELS"):
                parent_keys.append((key, attr, op, value))
                continue
            if key == "ACTION":
                actual = device.action
            elif key == "SUBSYSTEM":
                actual = device.subsystem
            elif key == "KERNEL":
                actual = device.kernel
            elif key == "ENV":
                actual = device.env.get(attr)
            elif key == "ATTR":
                actual = device.attrs.get(attr)
            elif key == "PROGRAM":
                if not value.endswith("/carvisk card-slot $devnode"):
                    raise SystemExit(f"unexpected program: {value}")
                actual = str(device.helper)
                value = "0"  # PROGRAM matches when the program exits 0
            else:
                raise SystemExit(f"the evaluator does not know key {key}")
            if glob(actual, value) != (op == "=="):
                matched = False
        if matched and parent_keys:
            def one(node):
                for key, attr, op, value in parent_keys:
                    actual = {"SUBSYSTEMS": node.get("subsystem"), "KERNELS": node.get("kernel"),
                              "ATTRS": node.get("attrs", {}).get(attr)}[key]
                    if actual is None or glob(actual, value) != (op == "=="):
                        return False
                return True
            matched = any(one(node) for node in device.chain())
        if not matched:
            continue
        for key, attr, op, value in keys:
            if key == "TAG" and op == "+=":
                tags.add(value)
            elif key == "GOTO":
                label = value
        if label is not None and not any(k == "LABEL" and v == label for r in rules for k, _, _, v in r):
            raise SystemExit(f"GOTO to a missing label {label}")
    return "uaccess" in tags


def main():
    template, vendor, product = sys.argv[1:4]
    text = open(template, encoding="utf-8").read()
    text = (text.replace("@CARVISK_READER_USB_VENDOR@", vendor).replace("@CARVISK_READER_USB_PRODUCT@", product)
            .replace("@CARVISK_UDEV_BINDIR@", "/usr/bin"))
    rules = parse(text)

    reader_usb = {"subsystem": "usb", "kernel": "1-2", "attrs": {"idVendor": vendor, "idProduct": product}}
    other_usb = {"subsystem": "usb", "kernel": "1-3", "attrs": {"idVendor": "04e8", "idProduct": "61f5"}}
    scsi = lambda model: {"subsystem": "scsi", "kernel": "6:0:0:0", "attrs": {"model": model, "vendor": "Generic "}}
    sd_card = {"subsystem": "mmc", "kernel": "mmc1:aaaa", "attrs": {"type": "SD"}}
    usb_disk = lambda name, model, helper: Device(
        name, "block", name, {"ID_BUS": "usb", "DEVTYPE": "disk"}, {"removable": "1"}, [scsi(model), other_usb],
        helper)

    cases = [
        # (what, device, expected)
        ("vendor reader's USB device", Device("reader", "usb", "1-2", {"DEVTYPE": "usb_device"}, reader_usb["attrs"]),
         True),
        ("vendor reader's SCSI generic node", Device("sg1", "scsi_generic", "sg1", parents=[scsi("VR22K"), reader_usb]),
         True),
        ("another USB device", Device("kbd", "usb", "1-4", {"DEVTYPE": "usb_device"}, {"idVendor": "046d"}), False),
        ("another SCSI generic node", Device("sg2", "scsi_generic", "sg2", parents=[scsi("SD/MMC"), other_usb]),
         False),
        # Disks and partitions: exactly what the helper says, whatever the model name.
        ("a card slot the helper names", Device("mmcblk1", "block", "mmcblk1", {}, {}, [sd_card], helper=0), True),
        ("its partition", Device("mmcblk1p1", "block", "mmcblk1p1", {}, {}, [sd_card], helper=0), True),
        ("vendor reader's disk", Device("sdb", "block", "sdb", {"ID_BUS": "usb"}, {"removable": "1"},
                                        [scsi("VR22K"), reader_usb], helper=0), True),
        ("a card slot holding the system", Device("mmcblk1p2", "block", "mmcblk1p2", {}, {}, [sd_card], helper=1),
         False),
        ("USB SSD named like a card slot", usb_disk("sdc", "Portable SSD T5 ", 1), False),
        ("USB SSD T7", usb_disk("sdc", "PSSD T7         ", 1), False),
        ("USB stick with a CD-ROM LUN", usb_disk("sdd", "SD Card Reader  ", 1), False),
        # Fails closed: a helper that cannot run (missing, killed) gives nothing.
        ("a card slot while the helper is missing", Device("mmcblk1", "block", "mmcblk1", {}, {}, [sd_card],
                                                           helper=127), False),
        ("USB SSD while the helper is missing", usb_disk("sdc", "Portable SSD T5 ", 127), False),
        ("a card slot being removed", Device("mmcblk1", "block", "mmcblk1", {}, {}, [sd_card], helper=0,
                                             action="remove"), False),
    ]
    failures = 0
    for what, device, expected in cases:
        got = tagged(rules, device)
        print(f"{'ok  ' if got == expected else 'FAIL'} {what}: {'given' if got else 'not given'}")
        failures += got != expected
    if failures:
        print(f"FAILED: {failures} of {len(cases)} devices")
        return 1
    print("udev rule: what the helper names and the vendor reader given, nothing else, nothing when it fails")
    return 0


if __name__ == "__main__":
    sys.exit(main())
