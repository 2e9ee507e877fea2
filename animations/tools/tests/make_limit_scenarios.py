#!/usr/bin/env python3
# Writes the two limit scenarios (bad definitions, overrides per target),
# whose "anim" lines are too long to keep by hand. Run from this folder.
import json

KEYFRAMES = [{"offset": 0, "values": {"opacity": "0"}}, {"offset": 1, "values": {"opacity": "1"}}]


def item(aid, **fields):
    d = {"aid": aid, "target": 9, "keyframes": KEYFRAMES, "timing": {"duration": 1000}, "startTime": 0}
    d.update(fields)
    return d


def anim(items):
    return "anim " + json.dumps({"type": "anim", "now": 0, "anims": items}, separators=(",", ":"))


bad = [
    item(1, timing={"duration": 86400001}),
    item(2, keyframes=[{"offset": 0.5, "values": {"opacity": "0"}}, {"offset": 0.4, "values": {"opacity": "1"}}]),
    item(3, timing={"duration": 1000, "easing": "cubic-bezier(1.5,0,1,1)"}),
    item(4, playbackRate=1e9),
    item("5"),
]
no_times = item(6)
del no_times["startTime"]
bad.append(no_times)
bad.append(item(7, keyframes=[{"offset": i / 64, "values": {"opacity": str(i / 64)}} for i in range(65)]))
bad.append(item(8, keyframes=[{"offset": 0, "values": {f"--p{i}": "1" for i in range(65)}}]))
with open("bad_definitions.scn", "w") as f:
    f.write("\n".join(["node 9 width: 10px", anim(bad), "stats"]) + "\n")

overrides = [{"aid": i, "target": 5, "css": {"kind": "transition", "name": f"p{i}", "origin": 0}, "cancelled": True}
             for i in range(300)]
with open("override_limit.scn", "w") as f:
    f.write("\n".join(["style @keyframes fade{from{opacity:0}to{opacity:1}}", "node 5 animation: fade 1s",
                       anim(overrides), "stats"]) + "\n")
