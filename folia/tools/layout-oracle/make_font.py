#!/usr/bin/env python3
"""Writes FoliaTest.ttf: a TrueType font whose every mapped code point
advances 600 of 1000 units, so that the engine's metric model and a browser
measure text identically. Standard library only."""
import struct
import sys
from pathlib import Path

UPEM = 1000
ADVANCE = 600
ASCENT = 800
DESCENT = 200
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2010, 0x2027), (0x5D0, 0x5EA), (0x627, 0x64A), (0x3000, 0x3000)]
EMPTY = {0x20, 0xA0, 0x3000}
FAMILY = "FoliaTest"


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def code_points():
    out = []
    for lo, hi in RANGES:
        out.extend(range(lo, hi + 1))
    return sorted(out)


def box_glyph():
    # One contour, four on-curve points: (50,0) (50,700) (550,700) (550,0).
    xs = [50, 0, 500, 0]
    ys = [0, 700, 0, -700]
    g = struct.pack(">hhhhh", 1, 50, 0, 550, 700)
    g += struct.pack(">H", 3)  # end point of the contour
    g += struct.pack(">H", 0)  # no instructions
    g += bytes([0x01] * 4)     # on-curve, word coordinates
    g += b"".join(struct.pack(">h", x) for x in xs)
    g += b"".join(struct.pack(">h", y) for y in ys)
    g += b"\0" * (-len(g) % 4)
    return g


def cmap_table(cps):
    # Format 4 over segments of consecutive code points; glyph ids follow
    # the code point order, starting at 1.
    segs = []
    gid = 1
    start = prev = None
    first_gid = 1
    for cp in cps:
        if start is None:
            start = prev = cp
            first_gid = gid
        elif cp == prev + 1:
            prev = cp
        else:
            segs.append((start, prev, first_gid))
            start = prev = cp
            first_gid = gid
        gid += 1
    segs.append((start, prev, first_gid))
    segs.append((0xFFFF, 0xFFFF, None))
    n = len(segs)
    ends = b"".join(struct.pack(">H", e) for s, e, g in segs)
    starts = b"".join(struct.pack(">H", s) for s, e, g in segs)
    def delta(s, g):
        d = (g - s) if g is not None else 1
        d %= 0x10000
        return d - 0x10000 if d >= 0x8000 else d
    deltas = b"".join(struct.pack(">h", delta(s, g)) for s, e, g in segs)
    ranges = b"\0\0" * n
    search = 1
    sel = 0
    while search * 2 <= n:
        search *= 2
        sel += 1
    body = struct.pack(">HHHH", n * 2, search * 2, sel, n * 2 - search * 2)
    body += ends + b"\0\0" + starts + deltas + ranges
    sub = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    return struct.pack(">HH", 0, 1) + struct.pack(">HHI", 3, 1, 12) + sub


def name_table():
    records = [(1, FAMILY), (2, "Regular"), (4, FAMILY), (6, FAMILY)]
    strings = b""
    entries = b""
    for nid, text in records:
        data = text.encode("utf-16-be")
        entries += struct.pack(">HHHHHH", 3, 1, 0x409, nid, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + entries + strings


def build():
    cps = code_points()
    nglyphs = len(cps) + 1
    box = box_glyph()
    glyf = b""
    offsets = [0]
    glyf += box  # .notdef
    offsets.append(len(glyf))
    for cp in cps:
        if cp not in EMPTY:
            glyf += box
        offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    hmtx = b"".join(struct.pack(">Hh", ADVANCE, 50) for _ in range(nglyphs))
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UPEM, 0, 0,
                       0, 0, 550, 700, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, ASCENT, -DESCENT, 0, ADVANCE, 0, 0, 550, 1, 0, 0,
                       0, 0, 0, 0, 0, nglyphs)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, nglyphs, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    first, last = cps[0], min(cps[-1], 0xFFFF)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 4, ADVANCE, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0)
    os2 += bytes(10)  # panose
    os2 += struct.pack(">IIII", 1 | 2 | (1 << 11) | (1 << 13), 0, 0, 0)  # unicode ranges
    os2 += b"FOLI"
    os2 += struct.pack(">HHH", 0x40 | 0x80, first, last)  # regular, USE_TYPO_METRICS
    os2 += struct.pack(">hhhHH", ASCENT, -DESCENT, 0, ASCENT, DESCENT)
    os2 += struct.pack(">II", 1, 0)
    os2 += struct.pack(">hhHHH", 400, 700, 0, 0x20, 0)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 1, 0, 0, 0, 0)
    tables = {
        b"OS/2": os2, b"cmap": cmap_table(cps), b"glyf": glyf, b"head": head, b"hhea": hhea,
        b"hmtx": hmtx, b"loca": loca, b"maxp": maxp, b"name": name_table(), b"post": post,
    }
    tags = sorted(tables)
    n = len(tags)
    search = 1
    sel = 0
    while search * 2 <= n:
        search *= 2
        sel += 1
    out = struct.pack(">IHHHH", 0x00010000, n, search * 16, sel, n * 16 - search * 16)
    offset = 12 + 16 * n
    directory = b""
    data = b""
    head_at = 0
    for tag in tags:
        t = tables[tag]
        if tag == b"head":
            head_at = offset
        directory += struct.pack(">4sIII", tag, checksum(t), offset, len(t))
        padded = t + b"\0" * (-len(t) % 4)
        data += padded
        offset += len(padded)
    font = bytearray(out + directory + data)
    adjust = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    struct.pack_into(">I", font, head_at + 8, adjust)
    return bytes(font)


if __name__ == "__main__":
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("FoliaTest.ttf")
    target.write_bytes(build())
    print(f"{target}: {target.stat().st_size} bytes")
