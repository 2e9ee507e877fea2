#!/usr/bin/env python3
"""Refreshes the expected sections of compiler golden files from kelvo_bc.

usage: make_compiler_goldens.py KELVO_BC FILE...

Each case keeps its title, flags line and source; the text after its `---`
line is replaced by the tool's `--dump --stable` output. Review every changed
case against the intended bytecode before committing it.
"""
import os
import subprocess
import sys
import tempfile


def parse(path):
    cases = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    header = []
    for line in lines:
        if line.startswith(">>> "):
            cases.append({"title": line, "flags": "", "source": [], "done": False})
        elif not cases:
            header.append(line)
        elif not cases[-1]["done"] and line == "---":
            cases[-1]["done"] = True
        elif not cases[-1]["done"]:
            if line.startswith("$ ") and not cases[-1]["source"]:
                cases[-1]["flags"] = line[2:]
            else:
                cases[-1]["source"].append(line)
    return header, cases


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    for path in files:
        header, cases = parse(path)
        out = list(header)
        for c in cases:
            source = "\n".join(c["source"]).rstrip("\n") + "\n"
            with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as t:
                t.write(source)
            try:
                run = subprocess.run([tool, "--dump", "--stable", *c["flags"].split(), t.name],
                                     capture_output=True, text=True)
            finally:
                os.unlink(t.name)
            out.append(c["title"])
            if c["flags"]:
                out.append("$ " + c["flags"])
            out.extend(source.rstrip("\n").split("\n"))
            out.append("---")
            out.extend(l for l in (run.stdout + run.stderr).split("\n") if l)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
