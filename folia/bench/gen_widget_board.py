#!/usr/bin/env python3
"""Writes widget-board.html, the style benchmark page: 100 chat cards, each
with a flex header and a 32 px image, a message of 12 to 20 words, a
three-option poll with bars, every fourth a three-row table, every third a
three-column grid of six tiles, and a floated footnote; and its variant
widget-board-noimg.html, the same page without the images."""
import random
from pathlib import Path

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa "
         "quebec romeo sierra tango uniform victor whiskey xray yankee zulu").split()

CSS = """
:root{--accent:#3b6fd8;--muted:#667;--gap:8px}
html,body{margin:0;padding:0} body{font:14px/1.4 FoliaTest;color:#222;background:#fafafa}
.board{padding:var(--gap)}
.card{margin:0 0 12px;padding:10px 12px;border:1px solid #dde;border-radius:8px;background:#fff}
.card.pinned{border-color:var(--accent)}
.head{display:flex;align-items:center;gap:var(--gap)}
.head img{width:32px;height:32px;border-radius:50%}
.head .name{font-weight:bold;flex:1 1 auto}
.head .time{color:var(--muted);font-size:12px}
.msg{margin:6px 0;line-height:1.5}
.msg em{font-style:italic;color:var(--accent)}
.poll{list-style:none;margin:8px 0;padding:0}
.poll li{margin:4px 0;position:relative}
.poll .bar{height:6px;background:var(--accent);border-radius:3px}
.poll li:nth-child(2) .bar{opacity:.7}
table.stats{border-collapse:collapse;width:100%;font-size:12px}
table.stats td{border-bottom:1px solid #eee;padding:2px 4px;text-align:right}
table.stats td:first-child{text-align:left}
.tiles{display:grid;grid-template-columns:repeat(3,1fr);gap:4px;margin-top:6px}
.tile{height:40px;background:#eef;border-radius:4px;text-align:center;line-height:40px}
.note{float:right;font-size:11px;color:var(--muted);margin-left:8px}
.card:hover{box-shadow:0 1px 4px rgba(0,0,0,.2)}
"""


def page(images):
    rnd = random.Random(65)
    avatar = '<img src="avatar.png" alt="">' if images else ""
    cards = []
    for i in range(100):
        words = [rnd.choice(WORDS) for _ in range(rnd.randint(12, 20))]
        words[rnd.randrange(len(words))] = "<em>" + words[0] + "</em>"
        parts = [f'<div class="card{" pinned" if i % 10 == 0 else ""}" id=c{i}>',
                 f'<div class=head>{avatar}<span class=name>User {i}</span>'
                 f'<span class=time>{i % 12 + 1}:{i % 60:02d}</span></div>',
                 f'<p class=msg>{" ".join(words)}</p>', '<ul class=poll>']
        for o in range(3):
            parts.append(f'<li>Option {o + 1}<div class=bar style="width:{rnd.randint(5, 95)}%"></div></li>')
        parts.append('</ul>')
        if i % 4 == 0:
            parts.append('<table class=stats><tbody>' + ''.join(
                f'<tr><td>row {r}</td><td>{rnd.randint(1, 999)}</td><td>{rnd.randint(1, 99)}%</td></tr>'
                for r in range(3)) + '</tbody></table>')
        if i % 3 == 0:
            parts.append('<div class=tiles>' + ''.join(f'<div class=tile>{t}</div>' for t in range(6)) + '</div>')
        parts.append(f'<span class=note>#{i}</span></div>')
        cards.append(''.join(parts))
    return ('<!-- viewport: 360x640 -->\n<!DOCTYPE html>\n<html><head><style>' + CSS + '</style></head>\n'
            '<body><div class=board>\n' + '\n'.join(cards) + '\n</div></body></html>\n')


def main():
    for name, images in (("widget-board.html", True), ("widget-board-noimg.html", False)):
        target = Path(__file__).with_name(name)
        target.write_text(page(images), encoding="utf-8")
        print(target)


if __name__ == "__main__":
    main()
