#!/usr/bin/env python3
"""Writes solid-colour PNG images of given sizes for the layout corpus.

make_png.py DIR WxH...   (each written as DIR/imgWxH.png)
Standard library only."""
import struct
import sys
import zlib
from pathlib import Path


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rgb=(64, 128, 192)):
    row = b"\0" + bytes(rgb) * width
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height, 9)) +
            chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_png.py DIR WxH...")
    out = Path(sys.argv[1])
    for size in sys.argv[2:]:
        w, h = (int(v) for v in size.split("x"))
        (out / f"img{w}x{h}.png").write_bytes(png(w, h))


if __name__ == "__main__":
    main()
