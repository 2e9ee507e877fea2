#!/usr/bin/env python3
"""Records a page's layout answers from headless Chromium, used once as a
black-box oracle: the page runs in an iframe of exactly its viewport with
FoliaTest as the only font, a dump script writes lines into a pre element,
and the lines land beside the page.

chromium_dump.py [-j N] [--script FILE] [--suffix S] PAGE.html...
"""
import argparse
import html
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
MARK = '<pre id="__layout_dump">'


def viewport_of(text):
    m = re.match(r"\s*<!--\s*viewport:\s*(\d+)x(\d+)[^>]*-->", text)
    return (int(m.group(1)), int(m.group(2))) if m else (360, 640)


def browser_env(tmp):
    """The browser's environment in the folder tmp: FoliaTest as its only font."""
    fonts = tmp / "fonts"
    fonts.mkdir()
    shutil.copy(HERE / "FoliaTest.ttf", fonts / "FoliaTest.ttf")
    conf = tmp / "fonts.conf"
    conf.write_text(f"<?xml version=\"1.0\"?><fontconfig><dir>{fonts}</dir><cachedir>{tmp}/cache</cachedir>"
                    "</fontconfig>")
    return {"FONTCONFIG_FILE": str(conf), "HOME": str(tmp), "PATH": "/usr/bin:/bin"}


def dump(page, script, suffix):
    text = page.read_text(encoding="utf-8")
    width, height = viewport_of(text)
    js = script.read_text(encoding="utf-8")
    body = text.replace("</body>", "<pre id=\"__layout_dump\"></pre><script>addEventListener('load', function () {"
                        + js + "});</script></body>", 1)
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        for png in page.parent.glob("*.png"):
            shutil.copy(png, tmp / png.name)
        env = browser_env(tmp)
        wrapper = tmp / "wrapper.html"
        wrapper.write_text(
            "<!DOCTYPE html><html><body style=\"margin:0\">"
            f"<iframe id=\"f\" style=\"border:0;width:{width}px;height:{height}px\" srcdoc=\"{html.escape(body)}\" "
            "onload=\"var d=this.contentDocument.getElementById('__layout_dump');"
            "var p=document.createElement('pre');p.id='__layout_dump';p.textContent=d?d.textContent:'';"
            "document.body.appendChild(p)\"></iframe></body></html>", encoding="utf-8")
        cmd = ["chromium", "--headless", "--disable-gpu", "--no-sandbox", "--disable-background-networking",
               "--no-first-run", "--hide-scrollbars", "--force-device-scale-factor=1",
               f"--user-data-dir={tmp}/profile", "--window-size=800,600", "--virtual-time-budget=5000",
               "--dump-dom", f"file://{wrapper}"]
        out = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=120).stdout
    at = out.rfind(MARK)
    if at < 0:
        raise RuntimeError(f"{page}: no dump in the browser's output")
    lines = out[at + len(MARK):out.index("</pre>", at)]
    lines = lines.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")
    target = page.with_name(page.name[:-len(".html")] + suffix) if page.name.endswith(".html") else \
        page.with_name(page.name + suffix)
    target.write_text(f"# viewport {width}x{height}\n" + lines.strip("\n") + "\n", encoding="utf-8")
    return target


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-j", type=int, default=4)
    ap.add_argument("--script", default=str(HERE / "dump.js"))
    ap.add_argument("--suffix", default=".chromium.txt")
    ap.add_argument("pages", nargs="+")
    a = ap.parse_args()
    with ThreadPoolExecutor(a.j) as pool:
        for t in pool.map(lambda p: dump(Path(p), Path(a.script), a.suffix), a.pages):
            print(t)


if __name__ == "__main__":
    sys.exit(main())
