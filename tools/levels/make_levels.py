#!/usr/bin/env python3
"""Lays out the game's levels and sets their move limits and star thresholds from what the bot measures.

    tools/levels/make_levels.py --game build/rel/app/wumbleton              # every level, 2 .. LAST
    tools/levels/make_levels.py --game build/rel/app/wumbleton --only 8,12  # some levels again
    tools/levels/make_levels.py --plan                                      # the plan as a markdown table

Level 1 is drawn by hand and kept as it is. Every other level comes from its line in PLAN below: a goal, a
number of colours, a figure (a picture drawn in ASCII in FIGURES, or a shape made by a function of SHAPES
with its parameters), the thing it teaches (one new thing at a time) and the things it mixes. The figure is
coloured and furnished with a random generator seeded by the level number, so the same plan always gives
the same file; a level whose layout is another's (the same cells, or their mirror image) is thinned until it
is its own.

The moves and stars come from the bot, run on the content folder being written (--content, default the
source tree's content/) with the tuning seeds 1..32:
  1. the bot plays each level with a generous move limit; the shots of its wins give, for the level's
     target win rate (a curve rising over the map with waves whose hard spot moves, and bosses at the end
     of each zone), the smallest move limit at which that share of the tuning runs wins;
  2. the bot plays again with that limit; the stars are set from the winning scores: the second star at
     a low quantile, the third at a quantile that leaves it to the better wins.
The held-out seeds 33..64 are only for checking (wb_levels --first-seed 33 --seeds 32).
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

TOP, ROUND, PETS = 0, 1, 2
RANDOM, FIRE, GROW, WATER, TRIPLE = 7, 14, 15, 16, 17
STONE, CENTRE, CRATE = 24, 25, 26
LIGHT, CLOUD, HOLE, BUG = 28, 29, 30, 31
CUB0, CHAIN0 = 8, 18  # + colour - 1
LAST = 120
TUNING_SEEDS = range(1, 33)
GENEROUS = 60
MAX_FRAMES = 9000  # a run stops there (about two and a half minutes of play) and counts as lost

# ---- the grid ----------------------------------------------------------------------------------------------
# 11 columns; odd rows sit half a cell to the right. x, y in cell widths.


def xy(r, c):
    return c + 0.5 * (r % 2), r * 0.866


def neighbours(r, c):
    s = -1 if r % 2 == 0 else 0
    return [(r, c - 1), (r, c + 1), (r - 1, c + s), (r - 1, c + s + 1), (r + 1, c + s), (r + 1, c + s + 1)]


def mirror(r, c):
    m = 10 - c if r % 2 == 0 else 9 - c
    return (r, m) if 0 <= m <= 10 else None


def cube(r, c):
    x = c - (r - (r & 1)) // 2
    return x, r, -x - r


def hexd(a, b):
    p, q = cube(*a), cube(*b)
    return max(abs(p[0] - q[0]), abs(p[1] - q[1]), abs(p[2] - q[2]))


def symmetric(cells):
    """The cells with every mirror partner added (odd-row column 10 has none and goes)."""
    out = set()
    for rc in cells:
        m = mirror(*rc)
        if m:
            out.add(rc)
            out.add(m)
    return out


def connected(cells, roots):
    """The cells reachable from `roots` through neighbours inside `cells`."""
    seen, todo = set(), [rc for rc in roots if rc in cells]
    while todo:
        rc = todo.pop()
        if rc in seen:
            continue
        seen.add(rc)
        todo += [n for n in neighbours(*rc) if n in cells and n not in seen]
    return seen


def inside(rows):
    return [(r, c) for r in range(rows) for c in range(11)]


def by_function(rows, f, sym=True):
    cells = {(r, c) for r, c in inside(rows) if f(*xy(r, c), r, c)}
    return symmetric(cells) if sym else cells


# ---- figures drawn by hand ------------------------------------------------------------------------------
# One character a cell, 11 a row (odd rows sit half a cell to the right): '.' empty; a-f the level's colours
# (a its first); A-F a chain of that colour; 1-6 a creature in a bubble of that colour; S stone, X crate,
# R random, F fire, G grow, W water, T triple, @ the centre piece, L light, O cloud, H black hole, B bug;
# '#' any plain colour (picked by the colouring).

FIGURES = {
    "heart": """
        .a.a...a.a.
        aaaa...aaaa
        aaaaa.aaaaa
        .#########.
        ..#######..
        ..#######..
        ...#####...
        ....###....
        ....##.....
        .....#.....""",
    "mushroom": """
        .a.a.a.a.a.a
        aaaaaaaaaa.
        aaaaaaaaaaa
        bbbbbbbbbb.
        .b..bbb..b.
        ....cc.....
        ....ccc....
        ....cc.....
        ...ddddd...""",
    "owl": """
        .a.....a.a.
        aaa.aaa.aa.
        aaaaaaaaaaa
        #b.b###b.b.
        #bbb###bbb#
        ###########
        .####c####.
        .#########.
        ..#######..
        ...#.#.#...""",
    "bell": """
        ....a.a.a..
        ...aaaaaa..
        ...aaaaaa..
        ..bbbbbbb..
        ..#######..
        .#########.
        .#########.
        ###########
        ##########.
        .....c.....""",
    "crown": """
        a...a.a...a
        aa..aaa..a.
        aa.aaaaa.aa
        bbbbbbbbbb.
        bbbbbbbbbbb
        ##########.
        cccccccccc.
        ..#.#.#.#..""",
    "cat": """
        a.a.....a.a
        aaa....aaa.
        aaaa...aaaa
        ##########.
        #b#####b###
        ##########.
        ####ccc####
        .########..
        ..#######..
        ...##.##...""",
    "jellyfish": """
        ...a.a.a...
        ..aaaaaa...
        .aaaaaaaaa.
        aaaaaaaaaa.
        bbbbbbbbbbb
        b.b.b.b.b..
        #.#.#.#.#.#
        #.#.#.#.#..
        ..#.#.#.#..
        ..#...#....""",
    "butterfly": """
        a.a.....a.a
        aaa.....aaa
        aaaa.b.aaaa
        aaaa.b.aaa.
        #####b#####
        ####.b.###.
        .###.b.###.
        .##.....##.
        .#.......#.""",
    "anchor": """
        ....a.a.a..
        ....aaa....
        ....a.a....
        ..bbbbbbb..
        .....b.....
        .....b.....
        #....#....#
        ##...#...##
        .###.#.###.
        ..#######..
        ....###....""",
    "rocket": """
        ...a.a.a...
        ...aaaa....
        ...aaaaa...
        ...bbbb....
        ...b#b#b...
        ...bbbb....
        ..#####.#..
        .##...##...
        .#.....#...
        ..cc..cc...""",
    "fish": """
        a.a.a.....a
        .aaaaaa..a.
        aaaaaaaa.a.
        aa##aaaaaa.
        aaaaaaaaaa.
        .######.#..
        ..######...
        ...#.......""",
    "tulips": """
        .a...a.....a
        aaa.aaa.aaa
        bab.bab.bab
        .b...b...b.
        .b...b...b.
        .##.###.##.
        .#########.
        ..#######..""",
    "smile": """
        ...a.a.a...
        ..aaaaaa...
        .aaaaaaaaa.
        ##.####.##.
        ###########
        ##########.
        ##c#####c##
        .#ccccccc#.
        ..#######..
        ...#####...""",
    "lantern": """
        .....a.....a
        ....aa.....
        ....a......
        ..bbbbbbb..
        .#########.
        .##cc#cc##.
        .#########.
        .##cc#cc##.
        ..bbbbbbb..
        ....###....""",
    "castle": """
        a.a...a...a
        aa...aa...a
        aaa.aaa.aaa
        bbbbbbbbbbb
        bbbbbbbbbb.
        ###..#..###
        ##...#...##
        ###..#..###
        ###########""",
    "ship": """
        ....a.a.a..
        ....aaa....
        ...aaaaa...
        ..aaaaaa...
        .....b.....
        .....b.....
        ###########
        .#########.
        ..#######..""",
    "spider": """
        ....a.a.a..
        ....aa.....
        ....a......
        ....b......
        ..b.bbb.b..
        ...bbbbbb..
        .b.bbbbb.b.
        b..bbbbb..b
        b.b.bbb.b..
        .b.......b.""",
    "key": """
        ..a.a.a....
        ..aaaa.....
        .aa..aa....
        .aa..aa....
        ..bbbb.....
        ....b......
        ....bb.....
        ....bbbb...
        ....b......
        ....bbbb...""",
    "cupcake": """
        ....a.a.a..
        ....aaa....
        ...aaaaa...
        ..bbbbbb...
        .bbbbbbbbb.
        ###########
        .#########.
        .#.#.#.#.#.
        ..#######..
        ..#######..""",
    "moon": """
        ...a.a.a.a.
        ..aaaa.....
        .aaaa......
        .aaa.......
        aaaa.......
        .###.......
        .####......
        ..####.....
        ...######..
        ....#####..""",
    "ladybird": """
        ....a.a.a..
        ....aaa....
        ..bbbabbb..
        .b#b#b#b#b.
        b#########b
        .#b#b#b#b#.
        .#########.
        ..#b#b#b#..
        ...#####...""",
    "chandelier": """
        .....a.a.a.
        .....a.....
        .....a.....
        .bbbbbbbbb.
        .b..b.b..b.
        .b...b...b.
        .#..###..#.
        ###.#.#.###
        .#.......#.""",
}

ROUND_FIGURES = {
    "gear": """
        ...a.a.a...
        ..aa.a.aa..
        .aa#####aa.
        aa#bbbbb#a.
        .a#bb@bb#a.
        aa#bbbbb#a.
        .aa#####aa.
        ..aa.a.aa..
        ...a.a.a...""",
    "sun": """
        .....a.....
        .a..###..a.
        ...#####...
        ..##bbb##..
        a.#bb@bb#.a
        ..##bbb##..
        ...#####...
        .a..###..a.
        .....a.....""",
    "windmill": """
        ..aa.......
        ..aaa......
        ...aab..cc.
        ....bb.cc..
        ...##@##...
        ..dd.bb....
        .dd..bbaa..
        ......aaa..
        .......aa..""",
}

# ---- shapes made by functions -------------------------------------------------------------------------------


def top_six(cells, pattern):
    """A Top level's first row holds exactly six cells: those of `pattern`, hanging on the figure below."""
    cells = {rc for rc in cells if rc[0] != 0}
    cells |= {(0, c) for c in pattern}
    return cells


SIX = [(0, 2, 4, 6, 8, 10), (1, 3, 4, 6, 7, 9), (0, 1, 4, 6, 9, 10), (1, 2, 4, 6, 8, 9), (2, 3, 4, 6, 7, 8),
       (0, 3, 4, 6, 7, 10), (1, 2, 3, 7, 8, 9), (0, 1, 2, 8, 9, 10), (0, 2, 3, 7, 8, 10), (1, 3, 5, 5, 7, 9)]


def sh_block(rows, funnel=3, notch=0):
    """A wall of bubbles narrowing at the bottom like a funnel, with a notch cut into its middle."""
    def f(x, y, r, c):
        from_bottom = rows - 1 - r
        if from_bottom < funnel and abs(x - 5) > 5 - (funnel - from_bottom) * 1.2:
            return False
        return not (notch and r >= rows - notch and abs(x - 5) < 1.2)
    return by_function(rows, f)


def sh_diamond(rows, width=5.5):
    mid = (rows - 1) / 2

    def f(x, y, r, c):
        return abs(x - 5) <= width * (1 - abs(r - mid) / (mid + 1)) + 0.3 or r == 0
    return by_function(rows, f)


def sh_vee(rows, arm=2.2):
    """A V hanging from the corners: two arms that meet at the bottom."""
    def f(x, y, r, c):
        centre = 5 * r / max(1, rows - 1)
        return abs(abs(x - 5) - (5 - centre)) <= arm / 2 or r < 2
    return by_function(rows, f)


def sh_arch(rows, pillar=2.5, span=3):
    """An arch: a span of `span` rows over two pillars."""
    def f(x, y, r, c):
        return r < span or abs(x - 5) >= 5 - pillar
    return by_function(rows, f)


def sh_columns(rows, gap=1, every=3):
    """Curtains: columns hanging from a roof, with gaps between them."""
    def f(x, y, r, c):
        return r < 2 or (round(x) % every) < every - gap
    return by_function(rows, f)


def sh_islands(rows, count=2, radius=1.6):
    """Islands hanging by a thread: round clusters held to a roof by one bubble each."""
    centres = [((i + 1) * 10.5 / (count + 1) - 0.25, (rows - 1 - radius) * 0.866) for i in range(count)]

    def f(x, y, r, c):
        if r < 2:
            return True
        for cx, cy in centres:
            if math.hypot(x - cx, y - cy) <= radius + 0.1:
                return True
            if abs(x - cx) < 0.6 and y < cy:
                return True  # the thread
        return False
    return by_function(rows, f)


def sh_lattice(rows, hole=3):
    """A net: rows of bubbles with holes left in a pattern."""
    def f(x, y, r, c):
        return r < 1 or (r + 2 * c) % hole != 0
    cells = by_function(rows, f, sym=False)
    return symmetric(cells)


def sh_zigzag(rows, band=2, period=4):
    def f(x, y, r, c):
        phase = abs((r % period) - period / 2) * 2
        return r < 1 or abs(abs(x - 5) - phase - 1) <= band / 2 + 0.4
    return by_function(rows, f)


def sh_stairs(rows, step=2):
    """Stairs down to the middle from both walls."""
    def f(x, y, r, c):
        return abs(x - 5) >= r * 5 / rows * step / 2 - 0.5 or r < 1
    return by_function(rows, f)


def sh_hourglass(rows, waist=1.2):
    mid = (rows - 1) / 2

    def f(x, y, r, c):
        return abs(x - 5) <= waist + 4.5 * abs(r - mid) / (mid + 0.1)
    return by_function(rows, f)


def sh_comb(rows, teeth=4):
    """A comb: a thick back with teeth hanging from it."""
    def f(x, y, r, c):
        return r < 3 or int((x + 0.5) * teeth / 11) % 2 == 0
    return by_function(rows, f)


def sh_ring_field(rows, hole_r=1.6):
    """A wall with a round hole in it, the hole's edge the place to free what is inside."""
    cx, cy = 5, (rows * 0.55) * 0.866

    def f(x, y, r, c):
        return math.hypot(x - cx, y - cy) > hole_r or r < 1
    return by_function(rows, f)


def sh_wave(rows, amp=1.5, period=5.0):
    def f(x, y, r, c):
        edge = rows - 2 + amp * math.cos((x - 5) * 2 * math.pi / period)
        return r <= edge
    return by_function(rows, f)


def sh_cross(rows, arm=2):
    mid = rows // 2

    def f(x, y, r, c):
        return r < 1 or abs(x - 5) <= arm or abs(r - mid) <= arm / 2
    return by_function(rows, f)


SHAPES = {
    "block": sh_block, "diamond": sh_diamond, "vee": sh_vee, "arch": sh_arch, "columns": sh_columns,
    "islands": sh_islands, "lattice": sh_lattice, "zigzag": sh_zigzag, "stairs": sh_stairs,
    "hourglass": sh_hourglass, "comb": sh_comb, "ring": sh_ring_field, "wave": sh_wave, "cross": sh_cross,
}

# Round wheels: the centre piece at (4, 5) unless the figure says otherwise; cells by hex distance d from it
# and by the angle around it. Everything must hang on the centre piece.
HUB = (4, 5)


def polar(r, c, hub=HUB):
    x0, y0 = xy(*hub)
    x, y = xy(r, c)
    return math.hypot(x - x0, y - y0), math.degrees(math.atan2(y - y0, x - x0)) % 360


def round_cells(f, hub=HUB, rows=9):
    cells = {(r, c) for r, c in inside(rows) if (r, c) != hub and f(hexd((r, c), hub), *polar(r, c, hub))}
    return cells


def rd_disc(radius=3):
    return round_cells(lambda d, dist, a: d <= radius)


def rd_ring(radius=4, spokes=3, width=1):
    def f(d, dist, a):
        if d <= 1 or radius - width < d <= radius:
            return True
        return any(min(abs(a - s), 360 - abs(a - s)) < 14 for s in range(0, 360, 360 // spokes))
    return round_cells(f)


def rd_spokes(arms=6, length=4, fat=18):
    def f(d, dist, a):
        if d <= 1:
            return True
        return d <= length and any(min(abs(a - s), 360 - abs(a - s)) < fat for s in range(0, 360, 360 // arms))
    return round_cells(f)


def rd_flower(petals=6, at=2.6, size=1.3):
    x0, y0 = xy(*HUB)
    centres = [(x0 + at * math.cos(math.radians(a)), y0 + at * math.sin(math.radians(a)))
               for a in range(0, 360, 360 // petals)]

    def f(d, dist, a):
        return d <= 1 or any(math.hypot(dist * math.cos(math.radians(a)) - (cx - x0),
                                        dist * math.sin(math.radians(a)) - (cy - y0)) <= size for cx, cy in centres)
    return round_cells(f)


def rd_spiral(arms=2, turn=55, band=34, reach=4):
    def f(d, dist, a):
        if d <= 1:
            return True
        if d > reach:
            return False
        for k in range(arms):
            target = (k * 360 / arms + dist * turn) % 360
            if min(abs(a - target), 360 - abs(a - target)) < band:
                return True
        return False
    return round_cells(f)


def rd_nested(inner=1, outer=3, links=2):
    """Nested wheels: a small wheel inside a ring, joined by a few links."""
    def f(d, dist, a):
        if d <= inner or d == outer or (outer < 4 and d == 4 and int(a // 30) % 2 == 0):
            return True
        return inner < d < outer and any(min(abs(a - s), 360 - abs(a - s)) < 16
                                         for s in range(30, 390, 360 // links))
    return round_cells(f)


def rd_offset(radius=3, towards=0, reach=4):
    """An off-centre wheel: the bubbles lie mostly to one side of the hub."""
    def f(d, dist, a):
        off = min(abs(a - towards), 360 - abs(a - towards))
        return d <= 1 or (d <= radius) or (d <= reach and off < 70)
    return round_cells(f)


def rd_star(points=6, inner=2, outer=4):
    def f(d, dist, a):
        off = min((a % (360 / points)), (360 / points) - (a % (360 / points)))
        return d <= inner or (d <= outer and off < 12 + 8 * (outer - d))
    return round_cells(f)


def rd_triangle(size=4):
    def f(d, dist, a):
        # The three sides of a triangle around the hub.
        rad = math.radians(a)
        x, y = dist * math.cos(rad), dist * math.sin(rad)
        return d <= 1 or all(x * math.cos(math.radians(t)) + y * math.sin(math.radians(t)) <= size * 0.45 + 0.5
                             for t in (90, 210, 330))
    return round_cells(f)


def rd_crescent(radius=4, bite=2.2, towards=180):
    x0, y0 = xy(*HUB)

    def f(d, dist, a):
        if d <= 1:
            return True
        rad = math.radians(towards)
        bx, by = 2.2 * math.cos(rad), 2.2 * math.sin(rad)
        x, y = dist * math.cos(math.radians(a)), dist * math.sin(math.radians(a))
        return d <= radius and math.hypot(x - bx, y - by) > bite
    return round_cells(f)


def rd_snowflake(length=4):
    def f(d, dist, a):
        if d <= 1:
            return True
        near = min(min(abs(a - s), 360 - abs(a - s)) for s in range(0, 360, 60))
        return d <= length and (near < 10 or (d == 3 and near < 35))
    return round_cells(f)


ROUND_SHAPES = {
    "disc": rd_disc, "ring": rd_ring, "spokes": rd_spokes, "flower": rd_flower, "spiral": rd_spiral,
    "nested": rd_nested, "offset": rd_offset, "star": rd_star, "triangle": rd_triangle,
    "crescent": rd_crescent, "snowflake": rd_snowflake,
}

# ---- the plan --------------------------------------------------------------------------------------------------
# level: (goal, colours, figure, {parameters}, teaches, {mix: count}, note)
# A figure name from FIGURES / ROUND_FIGURES, or "shape:NAME" of SHAPES / ROUND_SHAPES.
# Mix counts: power-ups and special bubbles by number; cages ("cage": n, stones around a creature),
# pockets ("pocket": n, creatures behind a wall of chains); for the rest (random, stone, chain, crate) a
# number of cells.

P = {}


def plan(level, goal, colours, figure, params, teaches, mix, note, rows=None):
    P[level] = dict(goal=goal, colours=colours, figure=figure, params=params, teaches=teaches, mix=mix,
                    note=note, rows=rows)


# Zone 1 (1-10): the first things.
plan(2, TOP, 3, "shape:vee", {"rows": 7, "arm": 2.6}, "bounce", {}, "a V: bank shots off the walls reach its top")
plan(3, PETS, 3, "shape:islands", {"rows": 7, "count": 2}, "drop", {"creature": 2},
     "two islands hanging by a thread: cut the thread and the island drops")
plan(4, ROUND, 3, "shape:disc", {"radius": 3}, "wheel", {}, "a small wheel of rings")
plan(5, TOP, 3, "heart", {}, "lamps", {}, "a heart; the fire lamp fills as bubbles pop")
plan(6, PETS, 4, "shape:arch", {"rows": 8, "pillar": 2.6, "span": 3}, "fire", {"fire": 2, "creature": 3},
     "an arch with two fire bubbles in its span")
plan(7, TOP, 4, "mushroom", {}, "boosts", {}, "a mushroom: the boosts beside the launcher")
plan(8, ROUND, 4, "shape:disc", {"radius": 4}, "stone", {"stone": 6}, "a wide wheel with stones in its rim")
plan(9, TOP, 4, "shape:columns", {"rows": 8, "gap": 1, "every": 3}, None, {"fire": 1}, "curtains")
plan(10, PETS, 4, "owl", {}, "grow", {"creature": 4, "grow": 2}, "an owl with two grow bubbles (boss)")
# Zone 2 (11-20)
plan(11, ROUND, 4, "shape:flower", {"petals": 6}, None, {"stone": 4}, "a flower of six petals")
plan(12, TOP, 5, "shape:block", {"rows": 12, "funnel": 3}, None,
     {"stone": 4, "fire": 1, "grow": 1}, "a full field of twelve rows")
plan(13, PETS, 4, "bell", {}, "chain", {"creature": 3, "chain": 6}, "a bell with chained bubbles")
plan(14, TOP, 4, "shape:diamond", {"rows": 9}, "water", {"water": 2, "stone": 4},
     "a diamond; water washes the stones away")
plan(15, PETS, 4, "shape:ring", {"rows": 9, "hole_r": 1.7}, None, {"cage": 1, "creature": 2},
     "a cage of stones around a creature in a hole")
plan(16, ROUND, 4, "shape:spokes", {"arms": 6, "length": 4}, "triple", {"triple": 2},
     "six spokes; triple bubbles")
plan(17, TOP, 4, "shape:zigzag", {"rows": 8}, None, {"chain": 6, "water": 1}, "a zigzag")
plan(18, PETS, 4, "crown", {}, "random", {"creature": 4, "random": 6}, "a crown of question marks")
plan(19, ROUND, 4, "gear", {}, None, {"chain": 4}, "a gear")
plan(20, TOP, 5, "shape:hourglass", {"rows": 9}, "crate", {"crate": 6}, "an hourglass of crates (boss)")
# Zone 3 (21-30)
plan(21, PETS, 4, "cat", {}, None, {"creature": 3, "crate": 4}, "a cat")
plan(22, ROUND, 4, "shape:ring", {"radius": 4, "spokes": 3}, None, {"crate": 3}, "a ring on three spokes")
plan(23, TOP, 5, "shape:islands", {"rows": 8, "count": 3, "radius": 1.3}, None, {"stone": 3, "fire": 1},
     "three islands on threads")
plan(24, PETS, 5, "shape:block", {"rows": 8, "funnel": 3, "notch": 2}, None, {"pocket": 1, "creature": 2},
     "chains guarding a pocket")
plan(25, ROUND, 5, "shape:spiral", {"arms": 2}, None, {"random": 4}, "a spiral of two arms")
plan(26, TOP, 5, "jellyfish", {}, None, {"grow": 1, "chain": 4}, "a jellyfish")
plan(27, PETS, 5, "butterfly", {}, None, {"creature": 4, "water": 1}, "a butterfly")
plan(28, TOP, 5, "shape:stairs", {"rows": 8}, None, {"crate": 4, "triple": 1}, "stairs down to the middle")
plan(29, ROUND, 5, "shape:nested", {"inner": 1, "outer": 3, "links": 3}, None, {"stone": 3},
     "a wheel inside a wheel")
plan(30, PETS, 5, "anchor", {}, None, {"creature": 3, "stone": 4}, "an anchor (boss)")
# Zone 4 (31-40)
plan(31, TOP, 5, "shape:comb", {"rows": 8, "teeth": 4}, None, {"fire": 2}, "a comb")
plan(32, ROUND, 5, "shape:offset", {"radius": 2, "towards": 0}, None, {"chain": 3}, "a lopsided wheel")
plan(33, PETS, 5, "rocket", {}, None, {"creature": 2, "fire": 1, "crate": 3}, "a rocket")
plan(34, TOP, 5, "shape:wave", {"rows": 9}, None, {"random": 5, "water": 1}, "a wave")
plan(35, PETS, 5, "shape:lattice", {"rows": 9, "hole": 4}, None, {"cage": 2}, "a net with two cages")
plan(36, ROUND, 5, "shape:star", {"points": 6}, None, {"grow": 2}, "a six-pointed star")
plan(37, TOP, 5, "fish", {}, None, {"stone": 4, "triple": 1}, "a fish")
plan(38, PETS, 5, "tulips", {}, None, {"creature": 3, "chain": 5}, "three tulips")
plan(39, ROUND, 5, "shape:triangle", {"size": 4}, None, {"crate": 4}, "a triangle")
plan(40, TOP, 5, "shape:cross", {"rows": 10, "arm": 2}, None, {"chain": 8, "stone": 2}, "a cross (boss)")
# Zone 5 (41-50)
plan(41, PETS, 5, "smile", {}, None, {"creature": 2, "random": 4}, "a smile")
plan(42, ROUND, 5, "shape:crescent", {"towards": 180}, None, {"stone": 3}, "a crescent")
plan(43, TOP, 5, "shape:vee", {"rows": 9, "arm": 3.2}, None, {"crate": 6, "fire": 1}, "a deep V")
plan(44, PETS, 5, "lantern", {}, None, {"creature": 4, "stone": 2}, "a lantern")
plan(45, ROUND, 5, "shape:spokes", {"arms": 5, "length": 4, "fat": 14}, None, {"water": 1}, "five thin spokes")
plan(46, TOP, 5, "castle", {}, None, {"chain": 6, "grow": 1}, "a castle")
plan(47, PETS, 5, "shape:hourglass", {"rows": 10, "waist": 1.8}, None, {"pocket": 1, "creature": 2},
     "an hourglass with a guarded pocket")
plan(48, ROUND, 5, "shape:offset", {"radius": 2, "towards": 270, "reach": 4}, None, {"crate": 2}, "a wheel heavy above its hub")
plan(49, TOP, 5, "ship", {}, None, {"random": 4, "triple": 1}, "a ship")
plan(50, PETS, 5, "shape:islands", {"rows": 9, "count": 2, "radius": 2.0}, None,
     {"creature": 4, "chain": 4}, "two big islands (boss)")
# Zone 6 (51-60)
plan(51, ROUND, 5, "shape:flower", {"petals": 3, "at": 2.4, "size": 1.5}, None, {"random": 3, "stone": 2},
     "a three-leaved clover")
plan(52, TOP, 5, "spider", {}, None, {"stone": 3, "fire": 1}, "a spider on its thread")
plan(53, PETS, 5, "shape:columns", {"rows": 9, "gap": 1, "every": 4}, None, {"cage": 2, "creature": 1},
     "curtains with cages")
plan(54, ROUND, 5, "shape:spiral", {"arms": 3, "turn": 45, "band": 24}, None, {"chain": 4}, "a spiral of three arms")
plan(55, TOP, 6, "key", {}, None, {"crate": 3}, "a key; six colours")
plan(56, PETS, 5, "cupcake", {}, None, {"creature": 3, "grow": 1, "chain": 3}, "a cupcake")
plan(57, ROUND, 5, "shape:ring", {"radius": 4, "spokes": 6, "width": 2}, None, {"stone": 4, "fire": 1},
     "a thick ring on six spokes")
plan(58, TOP, 5, "moon", {}, None, {"random": 4, "water": 1}, "a moon")
plan(59, PETS, 5, "ladybird", {}, None, {"creature": 3, "crate": 3}, "a ladybird")
plan(60, ROUND, 5, "windmill", {}, None, {"chain": 3, "triple": 1}, "a windmill (boss)")
# Zone 7 (61-70)
plan(61, TOP, 5, "chandelier", {}, None, {"fire": 1, "stone": 2}, "a chandelier")
plan(62, PETS, 5, "shape:diamond", {"rows": 10, "width": 5.0}, None, {"pocket": 1, "creature": 1, "water": 1},
     "a diamond holding a pocket")
plan(63, ROUND, 5, "shape:disc", {"radius": 2}, None, {"random": 2}, "a tiny wheel")
plan(64, TOP, 6, "shape:lattice", {"rows": 9, "hole": 3}, None, {"chain": 6}, "a net")
plan(65, PETS, 5, "shape:arch", {"rows": 9, "pillar": 3.0, "span": 4}, None, {"creature": 4, "stone": 3},
     "an arch with creatures in its pillars")
plan(66, ROUND, 5, "shape:offset", {"radius": 3, "towards": 90, "reach": 4}, None, {"crate": 3},
     "a wheel hanging heavy below its hub")
plan(67, TOP, 5, "shape:stairs", {"rows": 10, "step": 3}, None, {"random": 5, "grow": 1}, "steep stairs")
plan(68, PETS, 6, "shape:zigzag", {"rows": 9, "period": 6}, None, {"creature": 3, "chain": 5}, "a zigzag")
plan(69, ROUND, 5, "shape:nested", {"inner": 2, "outer": 4, "links": 2}, None, {"stone": 4}, "nested wheels")
plan(70, TOP, 6, "shape:block", {"rows": 10, "funnel": 4, "notch": 3}, None, {"crate": 5, "chain": 5, "fire": 1},
     "a notched wall (boss)")
# Zone 8 (71-80)
plan(71, PETS, 6, "shape:comb", {"rows": 9, "teeth": 5}, None, {"creature": 3, "random": 4}, "a comb")
plan(72, ROUND, 6, "shape:star", {"points": 5, "inner": 1, "outer": 4}, None, {"chain": 3}, "a five-pointed star")
plan(73, TOP, 6, "shape:wave", {"rows": 10, "amp": 2.0, "period": 3.5}, None, {"stone": 4, "water": 1},
     "a choppy wave")
plan(74, PETS, 6, "shape:cross", {"rows": 10, "arm": 1.5}, None, {"cage": 2, "creature": 1}, "a cross with cages")
plan(75, ROUND, 6, "shape:spokes", {"arms": 4, "length": 4, "fat": 26}, None, {"crate": 4}, "four fat spokes")
plan(76, TOP, 6, "shape:hourglass", {"rows": 11, "waist": 1.0}, None, {"chain": 6, "triple": 1}, "a tall hourglass")
plan(77, PETS, 6, "shape:islands", {"rows": 10, "count": 3, "radius": 1.5}, None, {"creature": 3, "stone": 3},
     "three islands on threads")
plan(78, ROUND, 6, "shape:flower", {"petals": 4, "at": 2.8, "size": 1.4}, None, {"random": 4}, "a four-leaved flower")
plan(79, TOP, 6, "shape:arch", {"rows": 10, "pillar": 2.0, "span": 5}, None, {"crate": 5, "stone": 2}, "a heavy arch")
plan(80, PETS, 6, "shape:ring", {"rows": 10, "hole_r": 2.2}, None, {"pocket": 1, "creature": 2, "chain": 2},
     "a guarded pocket in a hole (boss)")
# Zone 9 (81-90)
plan(81, ROUND, 6, "shape:crescent", {"towards": 0, "bite": 2.6}, None, {"chain": 3, "fire": 1}, "a thin crescent")
plan(82, TOP, 6, "shape:columns", {"rows": 10, "gap": 2, "every": 4}, None, {"random": 4, "stone": 2}, "thin curtains")
plan(83, PETS, 6, "shape:vee", {"rows": 10, "arm": 2.4}, None, {"creature": 4, "crate": 3}, "a V")
plan(84, ROUND, 6, "shape:snowflake", {"length": 3}, None, {"stone": 2, "grow": 1}, "a small snowflake")
plan(85, TOP, 6, "shape:diamond", {"rows": 11, "width": 4.5}, None, {"chain": 6, "water": 1}, "a long diamond")
plan(86, PETS, 6, "shape:lattice", {"rows": 10, "hole": 5}, None, {"cage": 2, "creature": 2}, "a net with cages")
plan(87, ROUND, 6, "shape:spiral", {"arms": 4, "turn": 40, "band": 16}, None, {"crate": 3}, "a spiral of four arms")
plan(88, TOP, 6, "shape:comb", {"rows": 11, "teeth": 6}, None, {"stone": 3, "triple": 1}, "a fine comb")
plan(89, PETS, 6, "shape:wave", {"rows": 10, "amp": 1.2, "period": 7}, None, {"creature": 4, "chain": 4, "random": 3},
     "a long wave")
plan(90, ROUND, 6, "shape:ring", {"radius": 3, "spokes": 2}, None, {"chain": 4, "stone": 2}, "a ring on two spokes (boss)")
# Zone 10 (91-100)
plan(91, TOP, 6, "shape:zigzag", {"rows": 11, "band": 3, "period": 5}, None, {"crate": 5, "fire": 1}, "a thick zigzag")
plan(92, PETS, 6, "shape:stairs", {"rows": 10, "step": 2}, None, {"pocket": 1, "creature": 2}, "stairs to a pocket")
plan(93, ROUND, 6, "shape:triangle", {"size": 3}, None, {"random": 3, "stone": 2}, "a small triangle")
plan(94, TOP, 6, "shape:cross", {"rows": 11, "arm": 2.5}, None, {"chain": 7, "grow": 1}, "a fat cross")
plan(95, PETS, 5, "shape:block", {"rows": 9, "funnel": 2}, None, {"cage": 2}, "two cages in a wall")
plan(96, ROUND, 6, "shape:nested", {"inner": 1, "outer": 4, "links": 4}, None, {"crate": 3}, "a wheel in a wheel in a wheel")
plan(97, TOP, 6, "shape:islands", {"rows": 10, "count": 2, "radius": 2.2}, None, {"stone": 4, "water": 1},
     "two heavy islands")
plan(98, PETS, 6, "shape:hourglass", {"rows": 11, "waist": 2.5}, None, {"creature": 5, "crate": 4}, "a wide hourglass")
plan(99, ROUND, 6, "shape:offset", {"radius": 2, "towards": 200, "reach": 4}, None, {"chain": 3, "random": 2},
     "a wheel leaning left")
plan(100, TOP, 6, "shape:block", {"rows": 12, "funnel": 4}, None, {"chain": 8, "crate": 4, "stone": 3},
     "the great wall (boss)")
# Zone 11 (101-110): the special bubbles
plan(101, TOP, 5, "shape:arch", {"rows": 9, "pillar": 3.2, "span": 2}, "light", {"light": 3}, "lights clear their row")
plan(102, PETS, 5, "shape:columns", {"rows": 9, "gap": 1, "every": 5}, None, {"creature": 3, "light": 2},
     "lights in the curtains")
plan(103, TOP, 5, "shape:wave", {"rows": 9, "amp": 1.0, "period": 4}, "cloud", {"cloud": 4},
     "clouds change colour")
plan(104, ROUND, 5, "shape:star", {"points": 4, "inner": 2, "outer": 4}, None, {"cloud": 3, "light": 1},
     "a four-pointed star with clouds")
plan(105, TOP, 5, "shape:diamond", {"rows": 10, "width": 5.5}, "black_hole", {"black_hole": 2},
     "black holes swallow shots")
plan(106, PETS, 5, "shape:comb", {"rows": 9, "teeth": 3}, None, {"creature": 3, "black_hole": 2},
     "a comb with black holes")
plan(107, TOP, 5, "shape:zigzag", {"rows": 10, "band": 2, "period": 3}, "bug", {"bug": 3},
     "bugs eat their colour")
plan(108, ROUND, 5, "shape:flower", {"petals": 5, "at": 2.5, "size": 1.2}, None, {"bug": 2}, "a flower with bugs")
plan(109, PETS, 5, "shape:islands", {"rows": 9, "count": 3, "radius": 1.7}, None,
     {"creature": 3, "cloud": 2, "light": 1}, "islands in the clouds")
plan(110, TOP, 6, "shape:cross", {"rows": 10, "arm": 3}, None, {"bug": 2, "black_hole": 1, "chain": 4},
     "a cross of bugs and holes (boss)")
# Zone 12 (111-120)
plan(111, ROUND, 6, "shape:spiral", {"arms": 2, "turn": 70, "band": 30}, None, {"light": 2, "cloud": 2},
     "a tight spiral")
plan(112, PETS, 6, "shape:vee", {"rows": 9, "arm": 2.8}, None, {"creature": 3, "bug": 2, "stone": 2}, "a V with bugs")
plan(113, TOP, 6, "shape:lattice", {"rows": 10, "hole": 6}, None, {"light": 3, "crate": 3}, "a net of lights")
plan(114, ROUND, 6, "shape:ring", {"radius": 4, "spokes": 4}, None, {"black_hole": 1, "cloud": 2}, "a ring on four spokes")
plan(115, PETS, 6, "shape:diamond", {"rows": 11, "width": 4.0}, None, {"cage": 2, "cloud": 2}, "cages in the clouds")
plan(116, TOP, 6, "shape:stairs", {"rows": 11, "step": 2.5}, None, {"bug": 2, "light": 2, "chain": 3}, "stairs of lights")
plan(117, ROUND, 6, "shape:spokes", {"arms": 3, "length": 4, "fat": 30}, None, {"bug": 2, "stone": 2}, "three fat spokes")
plan(118, PETS, 6, "shape:arch", {"rows": 10, "pillar": 2.4, "span": 4}, None,
     {"pocket": 1, "creature": 2, "light": 1}, "a lit pocket under an arch")
plan(119, TOP, 6, "shape:hourglass", {"rows": 12, "waist": 1.5}, None, {"cloud": 3, "black_hole": 1, "crate": 3},
     "the hourglass of clouds")
plan(120, PETS, 6, "shape:block", {"rows": 11, "funnel": 3, "notch": 2}, None,
     {"creature": 3, "light": 1, "cloud": 2, "black_hole": 1, "bug": 2}, "every special bubble at once (boss)")

# The bosses, the levels the curve lets be a wall, are listed in content/curve.json for the level check too.
with open(os.path.join(ROOT, "content", "curve.json")) as _f:
    BOSSES = json.load(_f)["bosses"]

# Hand edits, made after looking at the contact sheet: level -> [(row, column, code)], applied to the laid-out
# level (code 0 empties a cell). They are part of the plan, so the recipe makes them again.
HAND_EDITS = {}
# Moves added by hand over the tuned limit, where the held-out seeds found the level harder than the tuning
# seeds did (level 48: 91 % won on the tuning seeds, 59 % on the held-out ones, after 100 % on level 47), or
# taken away where the early levels ran flat (13: levels 10 to 16 within three points of difficulty).
EXTRA_MOVES = {48: 4, 13: -4}

# ---- the curve --------------------------------------------------------------------------------------------------


def target_win_rate(level):
    """The share of the bot's tuning runs each level is set to be won by: falling slowly along the map, in
    waves whose hard spot moves from wave to wave; a breather after every hard level and after a boss."""
    if level in BOSSES:
        return max(0.35, 0.8 - 0.4 * level / LAST)
    base = 0.97 - 0.3 * level / LAST
    # Waves of 3 to 5 levels between the bosses; the hard one sits at another place in each.
    start = (level - 1) // 10 * 10 + 1
    k = level - start  # 0 .. 8 within the zone
    zone = (level - 1) // 10
    hard = {0: (3, 7), 1: (2, 6), 2: (4, 7), 3: (3, 6), 4: (2, 5, 8)}[zone % 5]
    if k in hard:
        base -= 0.12
    elif k - 1 in hard or k == 0:
        base += 0.06  # the breather after a hard level or a boss
    if level <= 12:
        base = max(base, 0.88)
    return min(1.0, base)


# ---- making a level ------------------------------------------------------------------------------------------


def figure_cells(p, level, variant):
    """{cell: character} of the plan's figure (characters as in FIGURES; '#' a plain cell)."""
    name, params = p["figure"], p["params"]
    if name in FIGURES or name in ROUND_FIGURES:
        art = (FIGURES.get(name) or ROUND_FIGURES[name]).strip("\n").splitlines()
        out = {}
        for r, line in enumerate(art):
            for c, ch in enumerate(line.strip()[:11]):
                if ch != ".":
                    out[(r, c)] = ch
        return out
    kind = name.split(":", 1)[1]
    if p["goal"] == ROUND:
        # Every wheel has a solid core two rings deep: the hub is dug out, never reached through a gap.
        cells = ROUND_SHAPES[kind](**params) | {rc for rc in inside(9) if 0 < hexd(rc, HUB) <= 2}
        out = {rc: "#" for rc in cells}
        out[HUB] = "@"
        return out
    cells = SHAPES[kind](**params)
    return {rc: "#" for rc in cells}


def colour_regions(cells, colours, rng, size):
    """A colour (1 .. colours) for every cell: patches of about `size` cells, each another colour than the
    patches it touches where it can be, grown on the left half and mirrored, so a symmetric figure gets a
    symmetric colouring."""
    cells = set(cells)

    def canon(rc):
        m = mirror(*rc)
        return min(rc, m) if m and m in cells else rc

    halves = sorted({canon(rc) for rc in cells})
    near = {h: sorted({canon(n) for n in neighbours(*h) if n in cells} |
                      {canon(n) for n in neighbours(*mirror(*h)) if n in cells} if mirror(*h) else
                      {canon(n) for n in neighbours(*h) if n in cells}) for h in halves}
    order = list(halves)
    rng.shuffle(order)
    colour = {}
    for start in order:
        if start in colour:
            continue
        k = rng.randint(max(1, size - 2), size + 1)
        avoid = {colour[n] for n in near[start] if n in colour}
        col = rng.choice([c for c in range(1, colours + 1) if c not in avoid] or list(range(1, colours + 1)))
        patch, todo = [], [start]
        while todo and len(patch) < k:
            h = todo.pop(rng.randrange(len(todo)))
            if h in colour:
                continue
            colour[h] = col
            patch.append(h)
            todo += [n for n in near[h] if n not in colour]
    # Every colour shows: a missing one takes over a patch's first cell and its neighbours.
    for c in range(1, colours + 1):
        if c not in colour.values() and halves:
            h = halves[rng.randrange(len(halves))]
            for n in [h] + near[h][:2]:
                colour[n] = c
    return {rc: colour[canon(rc)] for rc in cells}


def make_grid(level, variant=0):
    p = P[level]
    rng = random.Random(level * 7919 + variant * 104729)
    goal, colours = p["goal"], p["colours"]
    fig = figure_cells(p, level, variant)
    if goal == TOP:
        six = [c for c in range(11) if (0, c) in fig]
        if len(six) != 6:
            pattern = SIX[level % len(SIX)]
            pattern = sorted(set(pattern)) if len(set(pattern)) == 6 else [0, 2, 4, 6, 8, 10]
            cells = top_six(set(fig), pattern)
            fig = {rc: fig.get(rc, "#") for rc in cells}
    # Thinning for a layout of its own (variant > 0): a mirrored pair of cells at the bottom goes.
    for _ in range(variant):
        lowest = max(r for r, c in fig)
        bottom = sorted(rc for rc in fig if rc[0] == lowest and fig[rc] not in "@")
        if len(bottom) <= 1:
            break
        victim = bottom[rng.randrange(len(bottom))]
        fig.pop(victim, None)
        m = mirror(*victim)
        if m:
            fig.pop(m, None)
    # Only what hangs: from the top row, or from the centre piece of a wheel.
    roots = [HUB] if goal == ROUND else [rc for rc in fig if rc[0] == 0]
    keep = connected(set(fig), roots)
    fig = {rc: ch for rc, ch in fig.items() if rc in keep}

    # Colours: lettered cells take the letter's colour, '#' cells a region colour.
    palette = list(range(1, 7))
    rng.shuffle(palette)
    palette = palette[:colours]
    size = max(2, 6 - level // 25)  # regions shrink along the map
    plain = [rc for rc, ch in fig.items() if ch == "#"]
    regions = colour_regions(plain, colours, rng, size) if plain else {}
    grid = {}
    for rc, ch in fig.items():
        if ch == "#":
            grid[rc] = palette[regions[rc] - 1]
        elif ch in "abcdef":
            grid[rc] = palette[("abcdef".index(ch)) % colours]
        elif ch in "ABCDEF":
            grid[rc] = CHAIN0 + palette["ABCDEF".index(ch) % colours] - 1
        elif ch in "123456":
            grid[rc] = CUB0 + palette[int(ch) - 1 if int(ch) <= colours else 0] - 1
        else:
            grid[rc] = {"S": STONE, "X": CRATE, "R": RANDOM, "F": FIRE, "G": GROW, "W": WATER, "T": TRIPLE,
                        "@": CENTRE, "L": LIGHT, "O": CLOUD, "H": HOLE, "B": BUG}[ch]
    # Lettered figures get a few cells of other colours so that a letter's area is not one colour only.
    lettered = [rc for rc, ch in fig.items() if ch in "abcdef"]
    for rc in rng.sample(lettered, len(lettered) // 4) if lettered else []:
        m = mirror(*rc)
        col = palette[rng.randrange(colours)]
        grid[rc] = col
        if m and m in grid and fig.get(m, "") in "abcdef":
            grid[m] = col
    anchor_colours(level, grid, palette, rng)
    furnish(level, grid, rng)
    for r, c, code in HAND_EDITS.get(level, []):
        if code:
            grid[(r, c)] = code
        else:
            grid.pop((r, c), None)
    return grid


def anchor_colours(level, grid, palette, rng):
    """What the field hangs from (a Top or RescuePets level's top row, the ring around a wheel's hub) takes
    colours no neighbour there shares, so that no single shot brings the field down: each anchor wants a
    match of its own."""
    goal = P[level]["goal"]
    if goal == ROUND:
        ring = sorted((rc for rc in neighbours(*HUB) if rc in grid), key=lambda rc: polar(*rc)[1])
        k = 3 if len(palette) >= 3 else 2
        start = rng.randrange(len(palette))
        for i, rc in enumerate(ring):
            grid[rc] = palette[(start + i % k) % len(palette)]
        return
    top = [(0, c) for c in range(11) if (0, c) in grid and 1 <= grid[(0, c)] <= 6]
    for rc in top:
        m = mirror(*rc)
        if m and m < rc and m in grid:
            grid[rc] = grid[m]
            continue
        near = [n for n in neighbours(*rc) if n in grid] + ([n for n in neighbours(*m) if n in grid] if m else [])
        avoid = {grid[n] for n in near if 1 <= grid[n] <= 6 and n != rc and n != m}
        choices = [c for c in palette if c not in avoid] or palette
        grid[rc] = choices[rng.randrange(len(choices))]
        if m and m in grid:
            grid[m] = grid[rc]


def furnish(level, grid, rng):
    """Places the plan's items on the figure, in mirrored pairs where the figure allows."""
    p = P[level]
    goal, mix = p["goal"], dict(p["mix"])
    if p["teaches"] and p["teaches"] not in ("bounce", "drop", "wheel", "lamps", "boosts", "creature"):
        mix.setdefault(p["teaches"], 1)
    protected = set()
    if goal == ROUND:
        protected |= {HUB} | set(neighbours(*HUB))
    if goal == TOP:
        protected |= {rc for rc in grid if rc[0] == 0}
    taken = set(protected)
    rows = max(r for r, c in grid) + 1

    def free(lower=0.0, upper=1.0):
        return [rc for rc in sorted(grid) if rc not in taken and 1 <= grid[rc] <= 6
                and lower <= rc[0] / max(1, rows - 1) <= upper]

    def place(code_of, count, lower=0.0, upper=1.0, pair=True):
        """`count` cells of `code_of(cell)`; a mirrored pair at a time while two or more are left."""
        cells = free(lower, upper)
        rng.shuffle(cells)
        placed = 0
        for rc in cells:
            if placed >= count:
                break
            if rc in taken:
                continue
            m = mirror(*rc)
            both = pair and count - placed >= 2 and m and m != rc and m in grid and m not in taken \
                and 1 <= grid[m] <= 6
            codes = [(rc, code_of(rc))] + ([(m, code_of(m))] if both else [])
            for cell, code in codes:
                grid[cell] = code
                taken.add(cell)
                placed += 1

    # Cages: a creature with a ring of stones around it, one gap to shoot through.
    for _ in range(mix.pop("cage", 0)):
        spots = [rc for rc in free(0.35, 0.85)
                 if all(n in grid and n not in taken for n in neighbours(*rc))]
        if not spots:
            break
        rc = spots[rng.randrange(len(spots))]
        grid[rc] = CUB0 + grid[rc] - 1
        taken.add(rc)
        ring = neighbours(*rc)
        gap = ring[rng.randrange(len(ring))]
        for n in ring:
            if n != gap:
                grid[n] = STONE
            taken.add(n)
    # Pockets: creatures behind a wall of chains of their colour.
    for _ in range(mix.pop("pocket", 0)):
        spots = [rc for rc in free(0.4, 0.9) if all(n in grid for n in neighbours(*rc))]
        if not spots:
            break
        rc = spots[rng.randrange(len(spots))]
        colour = grid[rc]
        grid[rc] = CUB0 + colour - 1
        taken.add(rc)
        for n in neighbours(*rc):
            if n in taken:
                continue
            if 1 <= grid[n] <= 6:
                grid[n] = CHAIN0 + grid[n] - 1
            taken.add(n)
    creatures = mix.pop("creature", 0)
    if goal == PETS:
        creatures = max(creatures, 1 if any(CUB0 <= v < CUB0 + 6 for v in grid.values()) else 2)
        # High in the figure, where dropping what hangs below them does not free them, each of another
        # colour where it can be and apart from the others, so that no one shot frees two.
        creatures = max(creatures, 3 if level >= 3 else 0)
        cells = free(0.0, 0.15 if level < 30 else 0.45)
        rng.shuffle(cells)
        chosen = []
        for strict in (True, False):
            for rc in cells:
                if len(chosen) >= creatures:
                    break
                if rc in chosen or any(hexd(rc, o) < 3 for o in chosen):
                    continue
                if strict and grid[rc] in {grid[o] - CUB0 + 1 for o in chosen}:
                    continue
                chosen.append(rc)
                grid[rc] = CUB0 + grid[rc] - 1
                taken.add(rc)
    for name, count in sorted(mix.items()):
        if name == "random":
            place(lambda rc: RANDOM, count)
        elif name == "stone":
            place(lambda rc: STONE, count, 0.15, 1.0)
        elif name == "chain":
            place(lambda rc: CHAIN0 + grid[rc] - 1, count, 0.1, 1.0, pair=False)
        elif name == "crate":
            place(lambda rc: CRATE, count, 0.1, 1.0)
        else:
            code = {"fire": FIRE, "grow": GROW, "water": WATER, "triple": TRIPLE, "light": LIGHT,
                    "cloud": CLOUD, "black_hole": HOLE, "bug": BUG}[name]
            place(lambda rc: code, count, 0.25, 0.95, pair=count >= 2)
    if goal == PETS and not any(CUB0 <= v < CUB0 + 6 for v in grid.values()):
        place(lambda rc: CUB0 + grid[rc] - 1, 1, pair=False)


def rows_of(grid):
    return max(r for r, c in grid) + 1


def level_text(level, grid, moves, stars):
    p = P[level]
    rows = rows_of(grid)
    size = rows + (8 if p["goal"] == ROUND else 0)
    mix = p["mix"]
    offered = [0, 0, 0, 0]
    if level >= 5:
        # The lamps: the fire lamp from level 5; later levels offer the power-ups they have met, in turn.
        offered[0] = 1 if level % 3 != 1 else 0
        offered[1] = 1 if level >= 10 and level % 4 == 2 else 0
        offered[2] = 1 if level >= 14 and level % 5 == 3 else 0
        offered[3] = 1 if level >= 16 and level % 4 == 0 else 0
        for i, name in enumerate(("fire", "grow", "water", "triple")):
            if name in mix:
                offered[i] = 1
        if level in (6, 7):
            offered = [1, 0, 0, 0]
        if level in (8, 9):
            offered = [0, 0, 0, 0]
    out = [f"MODE {p['goal']}", f"SIZE 11/{size}", f"LIMIT 0/{moves}", f"COLOR LIMIT {min(5, p['colours'])}",
           "STARS {}/{}/{}".format(*stars), "POWERUPS {}/{}/{}/{}".format(*offered)]
    for r in range(rows):
        out.append(" ".join(str(grid.get((r, c), 0)) for c in range(11)))
    return "\n".join(out) + "\n"


def forms(grid):
    cells = set(grid)
    f = [tuple(sorted(cells)), tuple(sorted((r, 10 - c) for r, c in cells))]
    turned = [mirror(*rc) for rc in cells]
    if all(turned):
        f.append(tuple(sorted(turned)))
    return f


def read_level(path):
    with open(path) as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip()]
    grid = {}
    for r, ln in enumerate(lines[6:]):
        for c, v in enumerate(ln.split()):
            if int(v):
                grid[(r, c)] = int(v)
    return grid


# ---- the bot ------------------------------------------------------------------------------------------------


def play(game, content, level, seed):
    env = dict(os.environ, WUMBLETON_CONTENT=content)
    try:
        p = subprocess.run([game, "--autoplay", "--level", str(level), "--seed", str(seed), "--max-frames",
                            str(MAX_FRAMES)], env=env, capture_output=True, text=True, timeout=600)
    except subprocess.TimeoutExpired:
        return {"result": "unfinished", "shots": 0, "score": 0}
    for line in reversed(p.stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    return {"result": "unfinished", "shots": 0, "score": 0}


def play_all(game, content, levels, seeds, jobs):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {(lv, s): pool.submit(play, game, content, lv, s) for lv in levels for s in seeds}
        return {lv: [futures[(lv, s)].result() for s in seeds] for lv in levels}


def quantile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, max(0, int(math.ceil(q * len(v))) - 1))]


def early_slack(level, moves):
    """The first levels spare a beginner some moves over what the bot needs."""
    if level > 20:
        return moves
    return moves + int(math.ceil(moves * 0.4 * (20 - level) / 20)) + 2


def moves_for(won_shots, runs, target):
    """The smallest limit at which `target` of the runs are won (wins needing more shots lose)."""
    need = max(1, int(math.ceil(target * runs - 1e-9)))
    shots = sorted(won_shots)
    if len(shots) < need:
        return shots[-1] if shots else GENEROUS
    return shots[need - 1]


def stars_for(level, won_scores, grid):
    s = sorted(won_scores)
    n = sum(1 for v in grid.values() if v != CENTRE) * 10
    third_q = 0.35 if level <= 10 else 0.5 if level <= 40 else 0.6
    s3 = max(40, quantile(s, third_q) // 10 * 10 + 10)
    s2 = max(30, min(quantile(s, 0.15) // 10 * 10, s3 - 10))
    s1 = max(10, min(int(n * 0.25) // 10 * 10, s2 - 10, min(s) // 10 * 10 if s else 10))
    return s1, min(s2, s3 - 10), s3


def write(content, level, text):
    with open(os.path.join(content, "Levels", f"{level}.txt"), "w") as f:
        f.write(text)


def plan_table():
    names = {TOP: "Top", ROUND: "Round", PETS: "RescuePets"}
    out = ["| level | goal | colours | figure | teaches | mixes | what it is |", "|---:|---|---:|---|---|---|---|"]
    for lv in sorted(P):
        p = P[lv]
        mix = ", ".join(f"{k} {v}" for k, v in sorted(p["mix"].items()))
        out.append(f"| {lv} | {names[p['goal']]} | {p['colours']} | {p['figure'].replace('shape:', '')} | "
                   f"{p['teaches'] or ''} | {mix} | {p['note']} |")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", help="the game to run the bot with")
    ap.add_argument("--content", default=os.path.join(ROOT, "content"),
                    help="the content folder to write and play (default: the source tree's)")
    ap.add_argument("--jobs", type=int, default=6, help="bot runs at a time")
    ap.add_argument("--only", help="comma-separated levels instead of 2 .. %d" % LAST)
    ap.add_argument("--layouts-only", action="store_true", help="write the layouts with placeholder moves")
    ap.add_argument("--plan", action="store_true", help="print the plan as a markdown table and stop")
    a = ap.parse_args()
    if a.plan:
        print(plan_table())
        return
    content = os.path.abspath(a.content)
    levels = [int(v) for v in a.only.split(",")] if a.only else sorted(P)

    # Layouts, each its own: a layout that another level already has is thinned until it is not.
    seen = {}
    for lv in range(1, LAST + 1):
        if lv not in P:
            for form in forms(read_level(os.path.join(content, "Levels", f"{lv}.txt"))):
                seen.setdefault(form, lv)
    grids = {}
    for lv in sorted(P):
        variant = 0
        while True:
            grid = make_grid(lv, variant)
            fs = forms(grid)
            if not any(f in seen for f in fs) or variant > 8:
                break
            variant += 1
        for f in fs[:1]:
            seen.setdefault(f, lv)
        grids[lv] = grid
    for lv in levels:
        write(content, lv, level_text(lv, grids[lv], GENEROUS, (10, 20, 30)))
    if a.layouts_only:
        return
    if not a.game:
        sys.exit("make_levels.py: --game is needed to set the moves and stars")
    seeds = list(TUNING_SEEDS)
    first = play_all(a.game, content, levels, seeds, a.jobs)
    moves = {}
    for lv in levels:
        won = [r["shots"] for r in first[lv] if r.get("result") == "won"]
        moves[lv] = early_slack(lv, max(8, moves_for(won, len(seeds), target_win_rate(lv)))) if won else GENEROUS
        moves[lv] += EXTRA_MOVES.get(lv, 0)
        write(content, lv, level_text(lv, grids[lv], moves[lv], (10, 20, 30)))
    runs = play_all(a.game, content, levels, seeds, a.jobs)
    # No wall where none is meant: a level (not a boss) won on the tuning seeds by more than 25 points less
    # than the level before it gets the moves for a win rate 20 points below that level's, and is played again.
    rate = {lv: sum(r.get("result") == "won" for r in runs[lv]) / len(seeds) for lv in levels}
    walls = [lv for lv in levels if lv - 1 in rate and lv not in BOSSES and rate[lv] < rate[lv - 1] - 0.25]
    for lv in walls:
        won = [r["shots"] for r in first[lv] if r.get("result") == "won"]
        moves[lv] = max(moves[lv], moves_for(won, len(seeds), min(1.0, rate[lv - 1] - 0.2)) if won else moves[lv])
        write(content, lv, level_text(lv, grids[lv], moves[lv], (10, 20, 30)))
    if walls:
        runs.update(play_all(a.game, content, walls, seeds, a.jobs))
    for lv in levels:
        won = [r["score"] for r in runs[lv] if r.get("result") == "won"]
        stars = stars_for(lv, won, grids[lv]) if won else (10, 20, 30)
        write(content, lv, level_text(lv, grids[lv], moves[lv], stars))
        rate = len(won) / len(seeds)
        print(f"level {lv}: moves {moves[lv]}, tuning win rate {rate:.2f} (target {target_win_rate(lv):.2f}), "
              f"stars {stars}", file=sys.stderr)


if __name__ == "__main__":
    main()
