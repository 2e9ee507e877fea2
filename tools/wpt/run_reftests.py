#!/usr/bin/env python3
"""Runs the web-platform-tests reftests of the shared data through the widget client.

Each test page and its reference are drawn through the pipe as a widget, 800 x 600
at a device pixel ratio of 1 with the client's test font, each reference once however
many tests share it; the pictures are compared over white, cropped or padded to
800 x 600 (paint_png_compare --reftest): identical within 2 levels per channel, or
within the test's fuzzy limits. The verdicts are checked against the expectations
file, which lists every test expected to fail with its cause: a failure it does not
list fails the run, and so does a test it lists that now passes.

    run_reftests.py --client CLIENT --bundles DIR --compare COMPARE --data DATA/wpt
                    --expectations FILE --out DIR [--folder css/CSS2 ...] [--jobs N] [--update | --with-sheet FILE]

--with-sheet FILE draws both pages with the style sheet FILE put first in their head
(tools/wpt/browser-defaults.css holds a browser's defaults where the widget base sheet
differs) and says which listed tests pass so; it checks no expectation.

--folder limits the run to the tests under one folder of the data (given more than
once, to several); --update rewrites the expectations file from the run (the tests of
the folders run, the others' lines kept), keeping the causes already named and marking
a new failure "cause not yet named".
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys

WIDTH, HEIGHT = 800, 600
LAUNCH = json.dumps({"innerWidth": WIDTH, "innerHeight": HEIGHT, "devicePixelRatio": 1, "theme": "light"},
                    separators=(",", ":"))
PAGE_SECONDS = 60
UNNAMED = "cause not yet named"
HINT = "set QM_SHARED_DIR to the folder that holds data/, in the environment or with -DQM_SHARED_DIR"


def parse_fuzzy(text, ref):
    """The (max_difference, max_pixels) a test's fuzzy meta allows against `ref`, or None.

    WPT's forms: "maxDifference=A-B;totalPixels=C-D", "A-B;C-D", single numbers for a
    range, and a reference URL with a colon before them that limits them to that
    reference. Only the upper bounds matter here. A text that does not read is an error."""
    if text is None:
        return None
    url, colon, text = text.strip().rpartition(":")
    if colon and os.path.basename(url.strip()) != os.path.basename(ref):
        return None
    parts = [p.strip() for p in text.split(";")]
    if len(parts) != 2:
        raise ValueError("fuzzy meta \"%s\" does not read" % text)
    upper = {}
    for part, name in zip(parts, ("maxDifference", "totalPixels")):
        if "=" in part:
            name, part = (s.strip() for s in part.split("=", 1))
            if name not in ("maxDifference", "totalPixels") or name in upper:
                raise ValueError("fuzzy meta \"%s\" does not read" % text)
        m = re.match(r"^(\d+)(?:\s*-\s*(\d+))?$", part)
        if not m:
            raise ValueError("fuzzy meta \"%s\" does not read" % text)
        upper[name] = int(m.group(2) if m.group(2) is not None else m.group(1))
    if len(upper) != 2:
        raise ValueError("fuzzy meta \"%s\" does not read" % text)
    return upper["maxDifference"], upper["totalPixels"]


def read_expectations(path):
    """{test: cause} from the file: "TEST: CAUSE" lines; blank lines and # comments skipped."""
    listed = {}
    if not os.path.exists(path):
        return listed
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            test, sep, cause = line.partition(": ")
            if not sep or not cause.strip() or " " in test:
                raise ValueError("%s:%d: not \"TEST: CAUSE\": %s" % (path, number, line))
            if test in listed:
                raise ValueError("%s:%d: %s is listed twice" % (path, number, test))
            listed[test] = cause.strip()
    return listed


HEADER = """\
# The reftests of the shared web-platform-tests data (tools/wpt/run_reftests.py)
# that the widget is expected to fail, one a line: "TEST: CAUSE", the test's path
# in the data's tests/ folder and why it fails. A platform difference (the widget
# base sheet, a picture as tall as its content, the profile's limits) is named as
# such. A failure not listed here fails the run, and so does a listed test that passes.
"""


def write_expectations(path, listed):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for test in sorted(listed):
            f.write("%s: %s\n" % (test, listed[test]))


def folder_of(source):
    """The data's folder of a test: its first two path segments (css/CSS2)."""
    return "/".join(source.split("/")[:2])


def with_sheet(args, page):
    """A copy of the page under the output folder with the --with-sheet sheet first in its head."""
    with open(os.path.join(args.data, "pages", page), encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    head = re.search(r"<head[^>]*>", text, re.I)
    at = head.end() if head else 0
    copy = os.path.join(args.out, "with-sheet", page)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text[:at] + "<style>" + args.sheet_text + "</style>" + text[at:])
    return copy


def draw(args, page):
    """Draws one page; (picture path or None, why there is none)."""
    picture = os.path.join(args.out, "pictures", page[:-len(".html")] + ".png")
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    if os.path.exists(picture):
        os.remove(picture)
    widget = with_sheet(args, page) if args.with_sheet else os.path.join(args.data, "pages", page)
    command = [args.client, "--sandbox", "--hosting", "--bundles", args.bundles,
               "--widget", widget, "--launch", LAUNCH, "--once-drawn", "--png", picture]
    try:
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=PAGE_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "not finished within %d s" % PAGE_SECONDS
    if not os.path.exists(picture):
        out = (run.stderr + run.stdout).decode("utf-8", "replace").strip().splitlines()
        return None, "no picture (the client exited with %d: %s)" % (run.returncode, out[-1] if out else "no output")
    return picture, ""


def compare(args, page, test, ref, fuzzy):
    """(passed, how) for the pictures of a test page and its reference."""
    diff = os.path.join(args.out, "diffs", page[:-len(".html")] + ".diff.png")
    os.makedirs(os.path.dirname(diff), exist_ok=True)
    command = [args.compare, "--reftest", "%dx%d" % (WIDTH, HEIGHT), test, ref, diff]
    if fuzzy:
        command += [str(fuzzy[0]), str(fuzzy[1])]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = (run.stdout + run.stderr).decode("utf-8", "replace").strip()
    if run.returncode not in (0, 1):
        return False, "the comparison failed: " + text
    return run.returncode == 0, text + ("" if run.returncode == 0 else ", diff " + diff)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--client", required=True)
    parser.add_argument("--bundles", required=True)
    parser.add_argument("--compare", required=True)
    parser.add_argument("--data", required=True, help="the data's wpt folder (list.json, pages/)")
    parser.add_argument("--expectations", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folder", action="append", default=[], help="only the tests of this folder (css/CSS2)")
    parser.add_argument("--known", help="the folders the runs cover, as a list (CSS2,css-grid): "
                        "a test of the data under any other fails the run")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--update", action="store_true", help="rewrite the expectations file from this run")
    parser.add_argument("--with-sheet", help="draw both pages with this style sheet first; say which listed tests pass")
    args = parser.parse_args()
    if args.with_sheet:
        if args.update:
            parser.error("--with-sheet draws other pages than the data's: it cannot --update")
        with open(args.with_sheet, encoding="utf-8") as f:
            args.sheet_text = f.read()

    listing = os.path.join(args.data, "list.json")
    if not os.path.exists(listing):
        if os.environ.get("CI") == "true":
            print("missing conformance data under CI: %s is not there (%s)" % (listing, HINT))
            return 1
        print("skipped: no conformance data at %s (%s)" % (listing, HINT))
        return 0
    with open(listing, encoding="utf-8") as f:
        entries = json.load(f)
    try:
        listed = read_expectations(args.expectations)
    except ValueError as e:
        print(e)
        return 1
    folders = sorted({folder_of(e["source_test"]) for e in entries})
    if args.known is not None:
        uncovered = [f for f in folders if f.split("/", 1)[-1] not in args.known.split(",")]
        if uncovered:
            print("the data has tests under %s, which no run covers" % ", ".join(uncovered))
            return 1
    chosen = args.folder or folders
    unknown = [f for f in chosen if f not in folders]
    if unknown:
        print("no tests under %s in %s" % (", ".join(unknown), listing))
        return 1
    entries = [e for e in entries if folder_of(e["source_test"]) in chosen]

    # Every page once, references shared by several tests included.
    pages = sorted({e["test"] for e in entries} | {e["ref"] for e in entries})
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        drawn = dict(zip(pages, pool.map(lambda page: draw(args, page), pages)))

    def verdict(e):
        (test, why_test), (ref, why_ref) = drawn[e["test"]], drawn[e["ref"]]
        if not test or not ref:
            return False, "the test page: %s" % why_test if not test else "the reference: %s" % why_ref
        try:
            fuzzy = parse_fuzzy(e["fuzzy"], e["source_ref"])
        except ValueError as error:
            return False, str(error)
        return compare(args, e["test"], test, ref, fuzzy)

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        verdicts = dict(zip((e["source_test"] for e in entries), pool.map(verdict, entries)))

    new_failures = [(t, how) for t, (ok, how) in sorted(verdicts.items()) if not ok and t not in listed]
    new_passes = [t for t, (ok, _) in sorted(verdicts.items()) if ok and t in listed]
    # Lines of the chosen folders that name no test of the data.
    stale = sorted(t for t in listed if folder_of(t) in chosen and t not in verdicts)

    for folder in chosen:
        mine = [ok for t, (ok, _) in verdicts.items() if folder_of(t) == folder]
        print("%s: %d of %d pass" % (folder, sum(mine), len(mine)))
    passed = sum(ok for ok, _ in verdicts.values())
    if len(chosen) > 1:
        print("all: %d of %d pass (%.1f %%)" % (passed, len(verdicts), 100.0 * passed / max(1, len(verdicts))))

    if args.with_sheet:
        for t, (ok, _) in sorted(verdicts.items()):
            if t in listed:
                print("%s with the sheet: %s (listed: %s)" % ("passes" if ok else "fails", t, listed[t]))
        return 0

    if args.update:
        kept = {t: c for t, c in listed.items() if folder_of(t) not in chosen}
        for t, (ok, _) in verdicts.items():
            if not ok:
                kept[t] = listed.get(t, UNNAMED)
        write_expectations(args.expectations, kept)
        print("rewrote %s: %d tests listed, %d of them new (%s)" % (
            args.expectations, len(kept), len(new_failures), UNNAMED))
        return 0

    for t, how in new_failures:
        print("new failure: %s: %s" % (t, how))
    for t in new_passes:
        print("passes, but listed as failing: %s (listed: %s)" % (t, listed[t]))
    for t in stale:
        print("listed, but not a test of the data: %s" % t)
    unnamed = sorted(t for t in listed if folder_of(t) in chosen and listed[t] == UNNAMED)
    for t in unnamed:
        print("listed without a cause: %s" % t)
    return 1 if new_failures or new_passes or stale or unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
