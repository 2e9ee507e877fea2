#!/usr/bin/env python3
"""Checks that the collector sees every handle field of the heap records.

In each header that defines `visit_handles`, a struct member whose type is one
of the collector's handle forms (or a container of them) must be named in its
struct's `visit_handles` (for a struct without one: in any visitor of the
header), or carry `// gc: not a handle <reason>`. Row
references of column-store records (members of reference type) and macro
bodies are not checked. Also: no code outside `Heap::slot_of` indexes a heap
vector with a handle minus 1.

Usage: gc_lint.py ENGINE_DIR   (exit 1 with one line per problem)
"""
import pathlib
import re
import sys

FORMS = re.compile(
    r"\b(Value|Object|PropertyKey|FunctionValue|ShapeWord|CacheHandle|BackingSlot|KeyArrayRef|ElementsVector|"
    r"RootEntry|BaseIndex<[^>]*>|OptionalIndex<[^>]*>)\b")
MEMBER = re.compile(r"^\s*(?P<type>[A-Za-z_][\w:<>, ]*?[\w>])\s+(?P<name>[a-z_]\w*)\s*(=[^;]*|\{[^;]*\})?;")
STRUCT = re.compile(r"^(struct|class)\s+(\w+)(\s*:[^{]*)?\s*\{")
# Structs a visitor member takes whole (`intrinsics`).
WHOLE = {"RealmIntrinsics"}
HANDLE_MINUS_ONE = re.compile(r"\[[^\]]*(raw\(\)|handle\(\)|\bhandle\b)[^\]]*-\s*1u?\s*\]")


def strip_macros(lines):
    out, in_macro = [], False
    for line in lines:
        starts = line.lstrip().startswith("#define")
        if starts or in_macro:
            in_macro = line.rstrip().endswith("\\")
            out.append("")
            continue
        out.append(line)
    return out


def block(lines, start):
    """The lines of the brace block opening on lines[start], and its end."""
    depth, body = 0, []
    for i in range(start, len(lines)):
        code = lines[i].split("//")[0]
        depth += code.count("{") - code.count("}")
        body.append(lines[i])
        if depth <= 0 and "{" in "".join(body):
            return body, i
    return body, len(lines) - 1


def visitors(lines):
    """visit_handles bodies by the record names their signatures mention."""
    found = {}
    for i, line in enumerate(lines):
        if "visit_handles(" not in line or ";" in line.split("{")[0] and "{" not in line:
            continue
        sig = " ".join(lines[max(0, i - 2):i + 1])
        body, _ = block(lines, i)
        text = "\n".join(body)
        for name in set(re.findall(r"\b([A-Z]\w+)\s*&", line) + re.findall(r"same_as<R,\s*(\w+)>", sig)):
            found.setdefault(name, []).append(text)
    return found


def lint_header(path, problems):
    lines = strip_macros(path.read_text().splitlines())
    bodies = visitors(lines)
    i = 0
    while i < len(lines):
        m = STRUCT.match(lines[i])
        if not m:
            i += 1
            continue
        name = m.group(2)
        body, end = block(lines, i)
        depth = 0
        for n, line in enumerate(body[1:], start=i + 2):
            code = line.split("//")[0]
            if depth == 0 and "gc: not a handle" not in line:
                mm = MEMBER.match(code)
                if mm and "&" not in mm.group("type") and FORMS.search(mm.group("type")):
                    member = mm.group("name")
                    # A struct without a visitor of its own is a part of a
                    # record: any visitor of the header may name the member.
                    texts = bodies.get(name) or [t for ts in bodies.values() for t in ts]
                    if name in WHOLE:
                        continue
                    if not any(re.search(rf"(\.|->){member}\b", t) for t in texts):
                        problems.append(f"{path}:{n}: {name}::{member} holds a handle its visit_handles does not name")
            depth += code.count("{") - code.count("}")
        i = end + 1


def main():
    if len(sys.argv) != 2:
        print("usage: gc_lint.py ENGINE_DIR", file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    problems = []
    for path in sorted(root.rglob("*.h")):
        if "tests" in path.relative_to(root).parts:
            continue
        text = path.read_text()
        if "visit_handles(" in text and path.name != "gc_visit.h":
            lint_header(path, problems)
    for path in sorted(list(root.rglob("*.cpp")) + list(root.rglob("*.h"))):
        if "tests" in path.relative_to(root).parts:
            continue
        for n, line in enumerate(path.read_text().splitlines(), start=1):
            if HANDLE_MINUS_ONE.search(line.split("//")[0]):
                problems.append(f"{path}:{n}: a handle minus 1 indexes a vector; use Heap::slot_of")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
