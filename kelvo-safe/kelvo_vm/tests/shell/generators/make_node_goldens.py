#!/usr/bin/env python3
"""Writes the expected files of the generator shell tests whose output is
the standard behaviour as node prints it (job order, iterator protocol).

usage: make_node_goldens.py [NODE]

Each listed script runs under node with `print` bound to console.log; its
output becomes the stdout part of the script's `.expected` file. Review the
diff before committing it.
"""
import os
import subprocess
import sys
import tempfile

SCRIPTS = ["async_ticks.js", "cached_reads.js", "changed_protocol_reads.js", "next_calls.js", "promise_read_memos.js",
           "reshaped_results.js", "yield_star_return.js", "for_await_next_realms.js", "for_await_interleaved.js",
           "for_await_direct.js", "stack_parts.js", "value_reads.js"]

# The shell's $262.createRealm, as a new node context.
PRELUDE = ("var print = console.log;\n"
           "var $262 = { createRealm() { return { global: require('vm').runInNewContext('this') }; } };\n")


def main():
    node = sys.argv[1] if len(sys.argv) > 1 else "node"
    here = os.path.dirname(os.path.abspath(__file__))
    for name in SCRIPTS:
        with open(os.path.join(here, name), encoding="utf-8") as f:
            source = PRELUDE + f.read()
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False, encoding="utf-8") as t:
            t.write(source)
        try:
            out = subprocess.run([node, t.name], capture_output=True, text=True, check=True).stdout
        finally:
            os.unlink(t.name)
        expected = os.path.join(here, name[:-3] + ".expected")
        with open(expected, "w", encoding="utf-8") as f:
            f.write("status 0\n--- stdout\n" + out + "--- stderr\n")


if __name__ == "__main__":
    main()
