#!/usr/bin/env python3
"""Compares the engine's dumps with the recorded browser dumps.

compare.py [--tol PX] [--expected FILE] --engine-dir DIR CORPUS
    layout mode: NAME.engine.txt against NAME.chromium.txt, box geometry by
    key and kind; expected lines: PAGE KEY-PREFIX  # reason ("*" for a page)
compare.py --style [--expected FILE] --engine-dir DIR CORPUS
    style mode; expected lines: PAGE KEY-PREFIX PROPERTY  # reason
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


def expected_lines(path, fields):
    """The listed differences, each with a flag for having been seen."""
    listed = []
    if path:
        for number, line in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
            line = re.split(r"(?:^|\s)#", line, maxsplit=1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != fields:
                sys.exit(f"{path}:{number}: expected {fields} fields, got: {line}")
            listed.append(parts + [False])
    return listed


GEOMETRY = re.compile(r"^(box|frag\d+|word\d+(?:\.\d+)?)$")


def read_layout(path):
    """(key, kind) -> the four numbers, or None for "none" and "split"."""
    rows = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        parts = line.split(" ")
        if len(parts) == 2 and parts[1] in ("none", "split"):
            rows[(parts[0], parts[1])] = None
        elif len(parts) == 6 and GEOMETRY.match(parts[1]):
            rows[(parts[0], parts[1])] = tuple(float(v) for v in parts[2:])
        # other lines (grid positions, marking lists) are not compared
    return rows


def page_dumps(corpus, engine_dir, golden_suffix, engine_suffix):
    """(name, golden, engine) per page of the corpus; None for the paths when
    either dump is missing."""
    for page in sorted(Path(corpus).glob("*.html")):
        name = page.name[:-5]
        golden = page.with_name(name + golden_suffix)
        engine = Path(engine_dir) / (name + engine_suffix)
        yield (name, golden, engine) if golden.exists() and engine.exists() else (name, None, None)


def show(v):
    return " ".join(f"{x:g}" for x in v) if isinstance(v, tuple) else v


def compare_layout(a):
    expected = expected_lines(a.expected, 2)
    passed = failed = skipped = 0
    matched = total = 0
    largest = 0.0
    unexpected = False
    for name, golden, engine in page_dumps(a.corpus, a.engine_dir, ".chromium.txt", ".engine.txt"):
        if golden is None:
            skipped += 1
            continue
        want, got = read_layout(golden), read_layout(engine)
        whole = next((e for e in expected if e[0] == name and e[1] == "*"), None)
        page_ok = True
        differs = False
        for row in sorted(set(want) | set(got)):
            key, kind = row
            w, g = want.get(row, "missing"), got.get(row, "missing")
            prefix = next((e for e in expected if e[0] == name and e[1] != "*" and key.startswith(e[1])), None)
            if isinstance(w, tuple) and isinstance(g, tuple):
                dev = max(abs(x - y) for x, y in zip(w, g))
                ok = dev <= a.tol
            else:
                ok = w == g
            if isinstance(w, tuple) and whole is None:
                total += 1
                if ok and prefix is None:
                    matched += 1
                    largest = max(largest, dev)
            if ok:
                continue
            differs = True
            listed = whole or prefix
            text = f"{name} {key} {kind}: engine {show(g)} browser {show(w)}"
            if listed is not None:
                listed[-1] = True
                print("XFAIL " + text)
            else:
                print("FAIL " + text)
                unexpected = True
                page_ok = False
        if whole is not None and not differs:
            print(f"XPASS {name} *: the page now matches")
            unexpected = True
            page_ok = False
        if page_ok:
            passed += 1
        else:
            failed += 1
    for e in expected:
        if not e[-1] and e[1] != "*":
            print(f"XPASS {e[0]} {e[1]}: the listed difference no longer occurs")
            unexpected = True
    pct = 100.0 * matched / total if total else 0.0
    print(f"largest deviation inside the tolerance: {largest:g} px")
    print(f"boxes within {a.tol:g} px: {matched} of {total} ({pct:.1f}%)")
    print(f"layout-corpus: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if unexpected else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--style", action="store_true")
    ap.add_argument("--tol", type=float, default=0.5)
    ap.add_argument("--expected")
    ap.add_argument("--engine-dir", required=True)
    ap.add_argument("corpus")
    a = ap.parse_args()
    if not a.style:
        return compare_layout(a)
    expected = expected_lines(a.expected, 3)
    passed = failed = skipped = 0
    equal = total = 0
    unexpected = False
    for name, golden, engine in page_dumps(a.corpus, a.engine_dir, ".chromium-style.txt", ".engine-style.txt"):
        if golden is None:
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
                    listed[-1] = True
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
        if not e[-1]:
            print(f"XPASS {e[0]} {e[1]} {e[2]}: the listed difference no longer occurs")
            unexpected = True
    pct = 100.0 * equal / total if total else 0.0
    print(f"values equal: {equal} of {total} ({pct:.1f}%)")
    print(f"style-corpus: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main())
