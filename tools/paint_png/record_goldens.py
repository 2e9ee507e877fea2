#!/usr/bin/env python3
"""Records the golden pictures of the paint fixture pages once from headless
Chromium, used as a black-box oracle through the layout oracle's harness:
FoliaTest as the only font, the page in an iframe of exactly its own viewport
(its first line, "<!-- viewport: WxH -->", or "<!-- viewport: WxH dpr: N -->"
for a device scale factor other than 1) at the top left of a larger window,
and the screenshot cut to the viewport's device pixels.
Each picture lands beside its page as PAGE.chromium.png. CI never runs this.

record_goldens.py PAGE.html...
"""
import html
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "folia" / "tools" / "layout-oracle"))
from chromium_dump import browser_env, viewport_of  # noqa: E402


def png_rows(data):
    """The size, channel count and rows of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0 and colour in (2, 6)
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, channels, rows


def cut_png(data, width, height):
    """The top-left width x height of a PNG, as an RGB PNG."""
    _, _, channels, rows = png_rows(data)
    out = b""
    for row in rows[:height]:
        rgb = bytes(b for i, b in enumerate(row[:width * channels]) if channels == 3 or i % 4 != 3)
        out += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(out, 9)) + chunk(b"IEND", b""))


def dpr_of(text):
    m = re.match(r"\s*<!--\s*viewport:\s*\d+x\d+\s+dpr:\s*(\d+)\s*-->", text)
    return int(m.group(1)) if m else 1


def record(page):
    width, height = viewport_of(page.read_text(encoding="utf-8"))
    scale = dpr_of(page.read_text(encoding="utf-8"))
    target = page.with_name(page.name[:-len(".html")] + ".chromium.png")
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        env = browser_env(tmp)
        wrapper = tmp / "wrapper.html"
        wrapper.write_text(
            "<!DOCTYPE html><html><body style=\"margin:0\">"
            f"<iframe style=\"border:0;width:{width}px;height:{height}px\" "
            f"srcdoc=\"{html.escape(page.read_text(encoding='utf-8'))}\"></iframe></body></html>", encoding="utf-8")
        cmd = ["chromium", "--headless", "--disable-gpu", "--no-sandbox", "--disable-background-networking",
               "--no-first-run", "--hide-scrollbars", f"--force-device-scale-factor={scale}",
               "--force-color-profile=srgb", "--disable-lcd-text", f"--user-data-dir={tmp}/profile",
               f"--window-size={max(width, 400) + 100},{max(height, 300) + 100}", "--virtual-time-budget=5000",
               f"--screenshot={tmp}/shot.png", f"file://{wrapper}"]
        subprocess.run(cmd, capture_output=True, env=env, timeout=120, check=True)
        target.write_bytes(cut_png((tmp / "shot.png").read_bytes(), width * scale, height * scale))
    return target


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: record_goldens.py PAGE.html...")
    if not shutil.which("chromium"):
        sys.exit("run: apt-get install -y chromium")
    for page in sys.argv[1:]:
        print(record(Path(page)))


if __name__ == "__main__":
    main()
