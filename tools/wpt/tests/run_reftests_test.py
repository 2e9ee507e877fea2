#!/usr/bin/env python3
"""The reftest runner's readers: a test's fuzzy meta and the expectations file."""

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


if __name__ == "__main__":
    unittest.main()
