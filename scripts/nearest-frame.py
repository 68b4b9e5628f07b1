#!/usr/bin/env python3
"""Which of a bare client's frames is nearest a program's pixels, and how
many pixels differ from it (and where): the check of scripts/reference-check.sh
and scripts/wine-reference-check.sh.

Usage: nearest-frame.py <program.rgb> <folder of <tick>.rgb> <W>x<H> <name> <moment> <estimated tick>
Every image is 8-bit RGB of W x H pixels."""
import os
import sys

grab, folder, size, name, moment, estimate = sys.argv[1:]
w, h = map(int, size.split("x"))
program = open(grab, "rb").read()
best = None
for f in os.listdir(folder):
    frame = open(os.path.join(folder, f), "rb").read()
    if len(frame) != len(program):
        continue
    diff = []
    for y in range(h):
        a, b = program[3 * w * y:3 * w * (y + 1)], frame[3 * w * y:3 * w * (y + 1)]
        if a != b:
            diff += [(x, y) for x in range(w) if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]]
    if best is None or len(diff) < len(best[1]):
        best = (int(f.split(".")[0]), diff)
if best is None:
    print(f"{name:15} moment {moment}: no frame of the bare client to compare with")
    sys.exit(0)
tick, diff = best
where = ""
if diff:
    xs = [x for x, _ in diff]
    ys = [y for _, y in diff]
    where = f", x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}"
print(f"{name:15} moment {moment}: program near tick {estimate}, nearest bare frame tick {tick}: "
      f"{len(diff)} pixels differ{where}")
