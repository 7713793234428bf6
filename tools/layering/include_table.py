#!/usr/bin/env python3
"""The include table of the game's folders, and a check that every include points down their order.

The order is read from docs/architecture.md (the line starting "Layers of game/, bottom up:"). For each pair of
folders it counts the files of folder A that include a header of folder B. Rows and columns go from the top layer
down, so every include that points down stands right of the diagonal and the lower-left half stays empty.

  tools/layering/include_table.py            the table
  tools/layering/include_table.py --check    the table; exits 1 naming each file that includes upward
"""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
args = [a for a in sys.argv[1:] if not a.startswith("--")]
if args:
    root = args[0]
check = "--check" in sys.argv

doc = open(os.path.join(root, "docs", "architecture.md"), encoding="utf-8").read()
m = re.search(r"^Layers of game/, bottom up: (.*)$", doc, re.M)
if not m:
    sys.exit("docs/architecture.md has no line 'Layers of game/, bottom up: ...'")
order = [f.strip(" `.") for f in m.group(1).split(",")]
rank = {f: i for i, f in enumerate(order)}

game = os.path.join(root, "game")
found = sorted(d for d in os.listdir(game) if os.path.isdir(os.path.join(game, d)))
unknown = [d for d in found if d not in rank]
if unknown:
    sys.exit("folders of game/ missing from the order in docs/architecture.md: " + ", ".join(unknown))

include = re.compile(r'^\s*#\s*include\s+"game/([a-z_]+)/')
counts = {}
upward = []
for folder in found:
    for dirpath, _, files in os.walk(os.path.join(game, folder)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            seen = set()
            for line in open(path, encoding="utf-8"):
                mm = include.match(line)
                if not mm or mm.group(1) == folder:
                    continue
                target = mm.group(1)
                if target not in rank:
                    upward.append(f"{os.path.relpath(path, root)}: includes unknown folder game/{target}")
                    continue
                if rank[target] > rank[folder]:
                    upward.append(f"{os.path.relpath(path, root)}: includes game/{target}/ from below it")
                seen.add(target)
            for target in seen:
                counts[(folder, target)] = counts.get((folder, target), 0) + 1

width = max(len(f) for f in order) + 1
top_down = list(reversed(order))
print("files of the row's folder that include a header of the column's folder (top layer first)")
print(" " * width + " ".join(f"{f[:5]:>5}" for f in top_down))
for a in top_down:
    cells = []
    for b in top_down:
        n = counts.get((a, b), 0)
        cells.append(f"{'.' if a == b else (n if n else ''):>5}")
    print(f"{a:<{width}}" + " ".join(cells))
if upward:
    print("\nincludes that point up:")
    for u in upward:
        print("  " + u)
if check and upward:
    sys.exit(1)
