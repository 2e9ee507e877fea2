#!/usr/bin/env python3
"""The reftest runner's readers (a test's fuzzy meta, the expectations file), its parts and its update."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import run_reftests  # noqa: E402


class FuzzyMeta(unittest.TestCase):
    def test_forms(self):
        cases = [
            (None, None),
            ("0-5;0-200", (5, 200)),
            ("maxDifference=0-5;totalPixels=0-200", (5, 200)),
            ("totalPixels=10;maxDifference=3", (3, 10)),  # named, in either order
            (" 2 ; 7 ", (2, 7)),  # single numbers
            ("ref/a-ref.html:1-2;3-4", (2, 4)),  # limited to the reference named
            ("b-ref.html:1-2;3-4", None),  # another reference: no allowance for this one
        ]
        for text, want in cases:
            self.assertEqual(run_reftests.parse_fuzzy(text, "css/x/a-ref.html"), want, text)

    def test_unreadable(self):
        for text in ["5", "a-b;1", "maxDifference=1;maxDifference=2", "width=1;totalPixels=2", "1;2;3"]:
            with self.assertRaises(ValueError, msg=text):
                run_reftests.parse_fuzzy(text, "a-ref.html")


class Expectations(unittest.TestCase):
    def read(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            f.write(text)
        try:
            return run_reftests.read_expectations(f.name)
        finally:
            os.unlink(f.name)

    def test_lines_and_comments(self):
        listed = self.read("# a comment\n\ncss/a/b.html: floats: a cause: with a colon\n")
        self.assertEqual(listed, {"css/a/b.html": "floats: a cause: with a colon"})

    def test_refused(self):
        for text in ["css/a/b.html\n", "css/a/b.html: \n", "css/a/b.html: x\ncss/a/b.html: y\n", "two words: x\n"]:
            with self.assertRaises(ValueError, msg=text):
                self.read(text)

    def test_round_trip(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "e.txt")
            run_reftests.write_expectations(path, {"css/b/z.html": "two", "css/a/y.html": "one"})
            self.assertEqual(run_reftests.read_expectations(path), {"css/a/y.html": "one", "css/b/z.html": "two"})


def entry(test, ref):
    return {"test": test + ".html", "ref": ref + ".html", "source_test": test + ".xht", "source_ref": ref + ".xht",
            "fuzzy": None}


class Chunks(unittest.TestCase):
    def test_shared_pages_stay_together(self):
        # a1, a2 share a reference; b is a reference that is also a test of c; d and e stand alone.
        entries = [entry("a1", "ra"), entry("a2", "ra"), entry("b", "rb"), entry("c", "b"), entry("d", "rd"),
                   entry("e", "re")]
        parts = run_reftests.chunks(entries, 3)
        names = [sorted(e["source_test"] for e in part) for part in parts]
        self.assertEqual(sorted(sum(names, [])), sorted(e["source_test"] for e in entries))
        part_of = {t: i for i, part in enumerate(names) for t in part}
        self.assertEqual(part_of["a1.xht"], part_of["a2.xht"])
        self.assertEqual(part_of["b.xht"], part_of["c.xht"])
        pages = [len({e["test"] for e in p} | {e["ref"] for e in p}) for p in parts]
        self.assertEqual(sorted(pages), [3, 3, 4])  # {a1 a2 ra}, {b c rb}, {d rd e re}
        self.assertEqual(parts, run_reftests.chunks(list(reversed(entries)), 3))  # the order of the list is not used

    def test_more_parts_than_groups(self):
        parts = run_reftests.chunks([entry("a", "r")], 3)
        self.assertEqual([len(p) for p in parts], [1, 0, 0])

    def test_part_argument(self):
        self.assertEqual(run_reftests.read_chunk("2/10"), (2, 10))
        for text in ["0/3", "4/3", "1", "a/b"]:
            with self.assertRaises(Exception, msg=text):
                run_reftests.read_chunk(text)


class Update(unittest.TestCase):
    def test_causes_kept_named_and_dropped(self):
        listed = {"css/a/still.html": "layout: x", "css/a/mended.html": "layout: y", "css/a/gone.html": "layout: z",
                  "css/b/other.html": "paint: w"}
        verdicts = {"css/a/still.html": (False, ""), "css/a/mended.html": (True, ""), "css/a/new.html": (False, ""),
                    "css/a/sheet.html": (False, ""), "css/a/fine.html": (True, "")}
        stale = {"css/a/gone.html"}  # no test of the data any more
        named = {"css/a/sheet.html": run_reftests.BASE_SHEET}
        self.assertEqual(run_reftests.updated(listed, verdicts, stale, named), {
            "css/a/still.html": "layout: x",
            "css/a/new.html": run_reftests.UNNAMED,
            "css/a/sheet.html": run_reftests.BASE_SHEET,
            "css/b/other.html": "paint: w",  # a folder outside the run: kept as it was
        })

    def test_a_part_keeps_the_other_parts_lines(self):
        listed = {"css/a/one.html": "layout: x", "css/a/two.html": "layout: y"}
        # A part drew only one.html, which passes now: two.html's line is another part's to judge.
        self.assertEqual(run_reftests.updated(listed, {"css/a/one.html": (True, "")}, set(), {}),
                         {"css/a/two.html": "layout: y"})


if __name__ == "__main__":
    unittest.main()
