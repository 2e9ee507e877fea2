#!/usr/bin/env python3
"""Checks the layout cache over pages: the dump is the same with the cache
off, after a second layout with nothing changed, and with every reuse
checked by a fresh layout (which must find no mismatch); on pages without
images and absolutely positioned boxes (whose ancestors are never reused)
the second layout reuses at least 90% of its box layouts.

check_cache.py TOOL UA PAGE.html...
"""
import re
import subprocess
import sys
from pathlib import Path

STATS = re.compile(r"^(\S+) boxes (\d+) hits (\d+) misses (\d+) mismatches (\d+) ")


def run(tool, ua, page, *options):
    p = subprocess.run([tool, "--ua", ua, *options, page], capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"{page} {' '.join(options)}: exit {p.returncode}: {p.stderr.strip()}")
    m = STATS.match(p.stderr)
    if not m:
        sys.exit(f"{page}: no statistics line in: {p.stderr.strip()}")
    return p.stdout, [int(v) for v in m.groups()[1:]]


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: check_cache.py TOOL UA PAGE.html...")
    tool, ua, pages = sys.argv[1], sys.argv[2], sys.argv[3:]
    bad = 0
    for page in pages:
        name = Path(page).stem
        first, _ = run(tool, ua, page)
        problems = []
        if run(tool, ua, page, "--no-cache")[0] != first:
            problems.append("the dump differs with the cache off")
        second, (boxes, hits, _, _) = run(tool, ua, page, "--twice")
        if second != first:
            problems.append("the second layout's dump differs")
        verified, (_, _, _, mismatches) = run(tool, ua, page, "--twice", "--cache-verify")
        if verified != first or mismatches:
            problems.append(f"cache verification: {mismatches} mismatches")
        html = Path(page).read_text(encoding="utf-8")
        uncacheable = any(mark in html for mark in ("<img", "list-style-image", "position:absolute", "position:fixed"))
        if not uncacheable and hits < 0.9 * (hits + boxes):
            problems.append(f"second layout: {hits} hits for {boxes} box layouts")
        for p in problems:
            print(f"{name}: {p}")
        bad += bool(problems)
    print(f"layout cache: {len(pages) - bad} of {len(pages)} pages consistent")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
