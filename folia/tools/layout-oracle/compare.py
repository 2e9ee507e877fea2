#!/usr/bin/env python3
"""Compares the engine's style dumps with the recorded browser dumps.

compare.py --style [--expected FILE] --engine-dir DIR CORPUS
Lines of the expected file: PAGE KEY-PREFIX PROPERTY  # reason
"""
import argparse
import re
import sys
from pathlib import Path


def read_dump(path):
    rows = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        key, *values = line.split(" ")
        rows[key] = dict(v.split("=", 1) for v in values if "=" in v)
    return rows


def same(a, b):
    if a.endswith("px") and b.endswith("px"):
        try:
            return abs(float(a[:-2]) - float(b[:-2])) <= 0.01
        except ValueError:
            return False
    return a == b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--style", action="store_true", required=True)
    ap.add_argument("--expected")
    ap.add_argument("--engine-dir", required=True)
    ap.add_argument("corpus")
    a = ap.parse_args()
    expected = []
    if a.expected:
        for line in Path(a.expected).read_text(encoding="utf-8").splitlines():
            line = re.split(r"(?:^|\s)#", line, maxsplit=1)[0].strip()
            if line:
                page, prefix, prop = line.split()
                expected.append([page, prefix, prop, False])
    passed = failed = skipped = 0
    equal = total = 0
    unexpected = False
    for page in sorted(Path(a.corpus).glob("*.html")):
        name = page.name[:-5]
        golden = page.with_name(name + ".chromium-style.txt")
        engine = Path(a.engine_dir) / (name + ".engine-style.txt")
        if not golden.exists() or not engine.exists():
            skipped += 1
            continue
        want, got = read_dump(golden), read_dump(engine)
        page_ok = True
        for key, values in want.items():
            for prop, value in values.items():
                total += 1
                mine = got.get(key, {}).get(prop)
                listed = next((e for e in expected if e[0] == name and key.startswith(e[1]) and e[2] == prop), None)
                ok = mine is not None and same(mine, value)
                if ok and listed is None:
                    equal += 1
                elif ok:
                    print(f"XPASS {name} {key} {prop}: {value}")
                    unexpected = True
                    page_ok = False
                elif listed is not None:
                    listed[3] = True
                    print(f"XFAIL {name} {key} {prop}: engine {mine} browser {value}")
                else:
                    print(f"FAIL {name} {key} {prop}: engine {mine} browser {value}")
                    unexpected = True
                    page_ok = False
        if page_ok:
            passed += 1
        else:
            failed += 1
    for e in expected:
        if not e[3]:
            print(f"XPASS {e[0]} {e[1]} {e[2]}: the listed difference no longer occurs")
            unexpected = True
    pct = 100.0 * equal / total if total else 0.0
    print(f"values equal: {equal} of {total} ({pct:.1f}%)")
    print(f"style-corpus: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
