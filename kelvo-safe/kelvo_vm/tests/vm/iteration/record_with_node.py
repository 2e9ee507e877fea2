#!/usr/bin/env python3
"""Records the expected outcome of the iteration fixtures marked
"// oracle: node" by running each one once under node as a function body.

Only the outcome line is taken from node (a returned string or number, in
the form `kelvo_bc --run` prints it); CI compares against the committed
line and never runs node. Usage: record_with_node.py [FIXTURE.js ...]
"""
import glob
import json
import os
import subprocess
import sys

RUNNER = r"""
const fs = require('fs');
const text = fs.readFileSync(process.argv[1], 'utf8');
let out;
try {
  const v = new Function(text)();
  out = 'Return: ' + (typeof v === 'string' ? JSON.stringify(v) : String(v));
} catch (e) {
  out = 'Throw: ' + (e instanceof Error ? e.name + ': ' + e.message : String(e));
}
process.stdout.write(out);
"""


def record(path):
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    if '// oracle: node' not in lines:
        return
    got = subprocess.run(['node', '-e', RUNNER, path], check=True, capture_output=True, text=True).stdout
    lines = [('// expect: ' + got) if l.startswith('// expect: ') else l for l in lines]
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    print(os.path.basename(path) + ': ' + got)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sys.argv[1:] or sorted(glob.glob(os.path.join(here, '*.js'))):
        record(path)


if __name__ == '__main__':
    main()
