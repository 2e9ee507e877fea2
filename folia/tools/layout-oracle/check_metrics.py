#!/usr/bin/env python3
"""Checks the browser's answers on the metrics page against the font model
of the test container: advance floor(0.6s + 0.5), ascent floor(0.8s + 0.5),
descent floor(0.2s + 0.5), x-height 0.4s, ch the advance, sub shift s/5 + 1,
super shift s/3 + 1.

check_metrics.py [PAGE DUMP]"""
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
TOLERANCE = 1 / 32


def model(s):
    advance = math.floor(0.6 * s + 0.5)
    ascent = math.floor(0.8 * s + 0.5)
    descent = math.floor(0.2 * s + 0.5)
    return {
        "width": 10 * advance,
        "height": ascent + descent,
        "baseline": ascent,
        "middle": ascent - 0.4 * s / 2,
        "sub": s / 5 + 1,
        "super": s / 3 + 1,
        "boxw": 10 * advance,
        "boxh": 10 * 0.4 * s,
    }


def main():
    page = Path(sys.argv[1]) if len(sys.argv) > 1 else HERE / "000-metrics.html"
    dump = Path(sys.argv[2]) if len(sys.argv) > 2 else page.with_name(page.name[:-5] + ".chromium.txt")
    sizes = 0
    mismatches = 0
    for line in dump.read_text(encoding="utf-8").splitlines():
        if not line.startswith("size="):
            continue
        values = dict(kv.split("=", 1) for kv in line.split())
        s = float(values["size"])
        sizes += 1
        for key, want in model(s).items():
            got = float(values[key])
            if abs(got - want) > TOLERANCE:
                mismatches += 1
                print(f"size {s}: {key} browser {got} model {want}")
    print(f"metric model: {sizes} font sizes, {mismatches} mismatches")
    return 1 if mismatches or sizes == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
