#!/usr/bin/env python3
"""Runs the web-platform-tests reftests of the shared data through the widget client.

Each test page and its reference are drawn through the pipe as a widget, 800 x 600
at a device pixel ratio of 1 with the client's test font, each reference once however
many tests share it; the pictures are compared over white, cropped or padded to
800 x 600 (paint_png_compare --reftest): identical within 2 levels per channel, or
within the test's fuzzy limits. The verdicts are checked against the expectations
file, which lists every test expected to fail with its cause: a failure it does not
list fails the run, and so does a test it lists that now passes.

    run_reftests.py --client CLIENT --bundles DIR --compare COMPARE
                    --data DATA/wpt --expectations FILE [--data DATA/wpt-suite --expectations FILE2 ...]
                    --out DIR [--folder css/CSS2 ...] [--chunk K/N] [--jobs N] [--update | --with-sheet FILE]

--data and --expectations come in pairs, one expectations file per data folder; the
pictures of each land in DIR/<the data folder's name>.

--folder limits the run to the tests under one folder of the data (given more than
once, to several). --chunk K/N runs the K-th of N parts of the tests, parts of near
equal pages in which tests that share a page stay together (so that each page is
still drawn once); the first part also checks that every listed test is one of the data.

--update rewrites the expectations files from the run (the lines of tests outside the
run kept): a test still failing keeps its cause; a new failure that passes when drawn
with tools/wpt/browser-defaults.css is named a platform difference of the base sheet,
and the cause of any other is asked for (on a terminal) or marked "cause not yet named",
which a later run refuses.

--with-sheet FILE draws both pages with the style sheet FILE put first in their head
(tools/wpt/browser-defaults.css holds a browser's defaults where the widget base sheet
differs) and says which listed tests pass so; it checks no expectation.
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
BASE_SHEET = ("platform difference: the widget base sheet (a 15 px root font at line-height 1.35, body margins of "
              "8 px 12 px, 0.6 em paragraph and table margins, cell padding and separators, no margin on the body's "
              "first and last child) where the test assumes a browser's; it passes with a browser's defaults")
DEFAULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser-defaults.css")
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


def chunks(entries, count):
    """The entries in `count` lists of near-equal pages, tests that share a page in one list.

    Groups of tests joined by shared pages go, the largest first, to the list with the
    fewest pages so far; the same entries always give the same lists."""
    parent = {}

    def root(page):
        while parent.setdefault(page, page) != page:
            parent[page] = parent[parent[page]]
            page = parent[page]
        return page

    for e in entries:
        parent[root(e["test"])] = root(e["ref"])
    groups = {}
    for e in sorted(entries, key=lambda e: e["source_test"]):
        groups.setdefault(root(e["test"]), []).append(e)

    def pages(group):
        return len({e["test"] for e in group} | {e["ref"] for e in group})

    order = sorted(groups.values(), key=lambda g: (-pages(g), g[0]["source_test"]))
    lists, sizes = [[] for _ in range(count)], [0] * count
    for group in order:
        i = sizes.index(min(sizes))
        lists[i] += group
        sizes[i] += pages(group)
    return [sorted(chunk, key=lambda e: e["source_test"]) for chunk in lists]


def with_sheet(args, page, out, sheet):
    """A copy of the page under `out` with the style sheet text `sheet` first in its head."""
    with open(os.path.join(args.data, "pages", page), encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    head = re.search(r"<head[^>]*>", text, re.I)
    at = head.end() if head else 0
    copy = os.path.join(out, "with-sheet", page)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text[:at] + "<style>" + sheet + "</style>" + text[at:])
    return copy


def draw(args, page, out, sheet):
    """Draws one page into `out` (with the style sheet text `sheet` first, unless None);
    (picture path or None, why there is none)."""
    picture = os.path.join(out, "pictures", page[:-len(".html")] + ".png")
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    if os.path.exists(picture):
        os.remove(picture)
    widget = with_sheet(args, page, out, sheet) if sheet is not None else os.path.join(args.data, "pages", page)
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


def compare(args, out, page, test, ref, fuzzy):
    """(passed, how) for the pictures of a test page and its reference."""
    diff = os.path.join(out, "diffs", page[:-len(".html")] + ".diff.png")
    os.makedirs(os.path.dirname(diff), exist_ok=True)
    command = [args.compare, "--reftest", "%dx%d" % (WIDTH, HEIGHT), test, ref, diff]
    if fuzzy:
        command += [str(fuzzy[0]), str(fuzzy[1])]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = (run.stdout + run.stderr).decode("utf-8", "replace").strip()
    if run.returncode not in (0, 1):
        return False, "the comparison failed: " + text
    return run.returncode == 0, text + ("" if run.returncode == 0 else ", diff " + diff)


def judge(args, entries, out, sheet=None):
    """{source_test: (passed, how)} for the entries, each page drawn once, args.jobs at a time."""
    pages = sorted({e["test"] for e in entries} | {e["ref"] for e in entries})
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        drawn = dict(zip(pages, pool.map(lambda page: draw(args, page, out, sheet), pages)))

    def verdict(e):
        (test, why_test), (ref, why_ref) = drawn[e["test"]], drawn[e["ref"]]
        if not test or not ref:
            return False, "the test page: %s" % why_test if not test else "the reference: %s" % why_ref
        try:
            fuzzy = parse_fuzzy(e["fuzzy"], e["source_ref"])
        except ValueError as error:
            return False, str(error)
        return compare(args, out, e["test"], test, ref, fuzzy)

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        return dict(zip((e["source_test"] for e in entries), pool.map(verdict, entries)))


def updated(listed, verdicts, stale, named):
    """The expectations after a run: the lines of tests the run did not draw as they were,
    less the `stale` ones (tests the data lacks), and each failing test of the run with
    its cause: the listed one, else the one `named` gives (a dict), else "cause not yet
    named". The lines of tests that pass now go."""
    kept = {t: c for t, c in listed.items() if t not in verdicts and t not in stale}
    for t, (ok, _) in verdicts.items():
        if not ok:
            kept[t] = listed.get(t) or named.get(t, UNNAMED)
    return kept


def name_new_failures(args, new, entries, out):
    """{test: cause} for new failures: the base sheet's where the test passes with a
    browser's defaults; for the others the cause typed on a terminal, if any."""
    with open(DEFAULTS, encoding="utf-8") as f:
        sheet = f.read()
    again = judge(args, [e for e in entries if e["source_test"] in new], os.path.join(out, "with-defaults"), sheet)
    named = {t: BASE_SHEET for t, (ok, _) in again.items() if ok}
    for t in sorted(new):
        if t in named or not sys.stdin.isatty():
            continue
        print("new failure: %s: %s" % (t, new[t]))
        cause = input("its cause (empty: %s): " % UNNAMED).strip()
        if cause:
            named[t] = cause
    return named


def run(args, data, expectations, out):
    """One data folder's run against its expectations file; the exit status."""
    args.data = data
    listing = os.path.join(data, "list.json")
    if not os.path.exists(listing):
        if os.environ.get("CI") == "true":
            print("missing conformance data under CI: %s is not there (%s)" % (listing, HINT))
            return 1
        print("skipped: no conformance data at %s (%s)" % (listing, HINT))
        return 0
    with open(listing, encoding="utf-8") as f:
        entries = json.load(f)
    try:
        listed = read_expectations(expectations)
    except ValueError as e:
        print(e)
        return 1
    folders = sorted({folder_of(e["source_test"]) for e in entries})
    chosen = args.folder or folders
    unknown = [f for f in chosen if f not in folders]
    if unknown:
        print("no tests under %s in %s" % (", ".join(unknown), listing))
        return 1
    entries = [e for e in entries if folder_of(e["source_test"]) in chosen]
    scope = {e["source_test"] for e in entries}
    # Lines of the chosen folders that name no test of the data (the first part checks them).
    stale = sorted(t for t in listed if folder_of(t) in chosen and t not in scope)
    if args.chunk:
        part, count = args.chunk
        entries = chunks(entries, count)[part - 1]
        if part != 1:
            stale = []
    verdicts = judge(args, entries, out, args.sheet_text)

    for folder in chosen:
        mine = [ok for t, (ok, _) in verdicts.items() if folder_of(t) == folder]
        if mine:
            print("%s: %d of %d pass" % (folder, sum(mine), len(mine)))
    passed = sum(ok for ok, _ in verdicts.values())
    print("%s: %d of %d pass (%.1f %%)" % (os.path.basename(os.path.normpath(data)), passed, len(verdicts),
                                          100.0 * passed / max(1, len(verdicts))))

    if args.with_sheet:
        for t, (ok, _) in sorted(verdicts.items()):
            if t in listed:
                print("%s with the sheet: %s (listed: %s)" % ("passes" if ok else "fails", t, listed[t]))
        return 0

    new = {t: how for t, (ok, how) in sorted(verdicts.items()) if not ok and t not in listed}
    if args.update:
        named = name_new_failures(args, new, entries, out) if new else {}
        kept = updated(listed, verdicts, set(stale), named)
        write_expectations(expectations, kept)
        unnamed = sorted(t for t in new if kept[t] == UNNAMED)
        print("rewrote %s: %d tests listed, %d of them new (%d platform differences of the base sheet, "
              "%d marked \"%s\")" % (expectations, len(kept), len(new),
                                      sum(named.get(t) == BASE_SHEET for t in new), len(unnamed), UNNAMED))
        for t in unnamed:
            print("name the cause of: %s: %s" % (t, new[t]))
        return 0

    new_passes = [t for t, (ok, _) in sorted(verdicts.items()) if ok and t in listed]
    for t, how in new.items():
        print("new failure: %s: %s" % (t, how))
    for t in new_passes:
        print("passes, but listed as failing: %s (listed: %s)" % (t, listed[t]))
    for t in stale:
        print("listed, but not a test of the data: %s" % t)
    unnamed = sorted(t for t in verdicts if listed.get(t) == UNNAMED)
    for t in unnamed:
        print("listed without a cause: %s" % t)
    return 1 if new or new_passes or stale or unnamed else 0


def read_chunk(text):
    m = re.match(r"^(\d+)/(\d+)$", text)
    if not m or not 1 <= int(m.group(1)) <= int(m.group(2)):
        raise argparse.ArgumentTypeError("not K/N with 1 <= K <= N: %s" % text)
    return int(m.group(1)), int(m.group(2))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--client", required=True)
    parser.add_argument("--bundles", required=True)
    parser.add_argument("--compare", required=True)
    parser.add_argument("--data", action="append", required=True,
                        help="a data folder of reftests (list.json, pages/); given with its --expectations")
    parser.add_argument("--expectations", action="append", required=True, help="the expectations file of a --data")
    parser.add_argument("--out", required=True)
    parser.add_argument("--folder", action="append", default=[], help="only the tests of this folder (css/CSS2)")
    parser.add_argument("--chunk", type=read_chunk, help="only the K-th of N parts of the tests (K/N)")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--update", action="store_true", help="rewrite the expectations files from this run")
    parser.add_argument("--with-sheet", help="draw both pages with this style sheet first; say which listed tests pass")
    args = parser.parse_args()
    if len(args.data) != len(args.expectations):
        parser.error("each --data needs its --expectations")
    args.sheet_text = None
    if args.with_sheet:
        if args.update:
            parser.error("--with-sheet draws other pages than the data's: it cannot --update")
        with open(args.with_sheet, encoding="utf-8") as f:
            args.sheet_text = f.read()
    status = 0
    for data, expectations in zip(args.data, args.expectations):
        out = os.path.join(args.out, os.path.basename(os.path.normpath(data))) if len(args.data) > 1 else args.out
        status |= run(args, data, expectations, out)
    return status

if __name__ == "__main__":
    sys.exit(main())
