#!/usr/bin/env python3
"""Writes 000-metrics.html: for each font size, a ten-letter run, zero-height
inline-blocks at baseline, middle, sub and super, and a 10ex x 10ch box,
whose geometry the metric check compares with the font model."""
import sys
from pathlib import Path

SIZES = list(range(6, 65)) + [13.333, 10.4, 16.5, 21.3]


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("000-metrics.html")
    rows = []
    for i, s in enumerate(SIZES):
        rows.append(
            f'<div id=s{i} data-size="{s}" style="font-size:{s}px;line-height:normal;white-space:nowrap">'
            f'<span id=r{i}>abcdefghij</span>'
            f'<span id=b{i} style="display:inline-block;height:0;vertical-align:baseline"></span>'
            f'<span id=m{i} style="display:inline-block;height:0;vertical-align:middle"></span></div>'
            f'<div style="font-size:{s}px;line-height:normal;white-space:nowrap">x'
            f'<span id=c{i} style="display:inline-block;height:0;vertical-align:baseline"></span>'
            f'<span id=u{i} style="display:inline-block;height:0;vertical-align:sub"></span>'
            f'<span id=p{i} style="display:inline-block;height:0;vertical-align:super"></span></div>'
            f'<div id=x{i} style="font-size:{s}px;width:10ch;height:10ex"></div>')
    target.write_text(
        "<!-- viewport: 360x640 -->\n<!DOCTYPE html>\n<html><head><style>html,body{margin:0;padding:0} "
        "body{font:16px/normal FoliaTest}</style></head>\n<body>\n" + "\n".join(rows) + "\n</body></html>\n",
        encoding="utf-8")
    print(target)


if __name__ == "__main__":
    main()
