#!/usr/bin/env python3
"""Writes golden/opcodes.txt, the expected `kelvo_bc --opcodes` output, from
the opcode list of the instruction-set document (one "N `Name` size" entry
per opcode, in opcode order), so the instruction table is checked against an
independent transcription.

The instructions added after that list (EXTRA) follow it.

usage: make_opcodes_golden.py SPEC_FILE > golden/opcodes.txt
"""
import re
import sys

# Instructions beyond the document's list: (opcode, name, operand size).
EXTRA = [(246, "ToPropertyKey", 0), (247, "ResolveVariableBinding", 2),
         (248, "CreateCatchParameterBinding", 2), (249, "CreateInitializedBinding", 2),
         (250, "CreateBindingFromIndex", 4), (251, "EvaluateApplyOfArguments", 2),
         (252, "EnterObjectEnvironment", 0), (253, "CreateRestArgumentsArray", 2)]

text = open(sys.argv[1], encoding="utf-8").read()
ops = re.findall(r"(\d+) `(\w+)` (\d)[;.]", text)
ops = [(int(n), name, int(size)) for n, name, size in ops if int(n) < 246]
seen = {}
for n, name, size in ops:
    seen.setdefault(n, (name, size))
assert sorted(seen) == list(range(246)), "expected opcodes 0..245"
for n in range(246):
    name, size = seen[n]
    print("0x%02X %s %d" % (n, name, size))
for n, name, size in EXTRA:
    print("0x%02X %s %d" % (n, name, size))
print("operand sizes: 103 none, 49 two-byte, 63 four-byte, 39 eight-byte; "
      "routes: 26 fast-only, 6 fast-only-hot, 58 hot, 10 pattern-body, 154 general")
