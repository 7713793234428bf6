#!/usr/bin/env python3
"""Makes the level files after the hand-made ones and sets their move limits and star thresholds from
what the game's bot measures on them.

    tools/levels/make_levels.py --game build/rel/app/wumbleton --first 17 --last 100
    tools/levels/make_levels.py --game build/rel/app/wumbleton --keep-layout --only 25,28

With --keep-layout the level files' layouts stay as they are and only steps 2 and 3 run again (for
levels whose play changed under them); --only picks single levels.

Each level is laid out from its own plan (goal, colours, rows and the items it teaches or combines),
with a random generator seeded by its number, so the same plan always gives the same file. Then:
  1. every level is played by the bot (seeds 1..N) with a generous move limit; the shots of its won runs
     say how many moves it needs (a plan whose layout the bot cannot win is laid out again);
  2. the move limit is set from those shots along the difficulty waves: a hard level gets about the
     median of the shots, the breather after it plenty to spare;
  3. the bot plays it again with that limit, and the stars are set from the scores it reached: the third
     star about the median score of the won runs, the others from the bubbles of the field.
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
LEVELS = os.path.join(ROOT, "content", "Levels")

TOP, ROUND, PETS = 0, 1, 2
RANDOM, FIRE, GROW, WATER, TRIPLE = 7, 14, 15, 16, 17
STONE, CENTRE, CRATE = 24, 25, 26
CUB0, CHAIN0 = 8, 18  # + colour - 1

# What each level after the hand-made ones teaches (one new thing each), then the mixes.
LESSONS = {
    17: (TOP, 4, 7, {"random": 0.15}, "random bubbles in a Top field"),
    18: (PETS, 4, 8, {"crate": 0.12}, "creatures behind crates"),
    19: (ROUND, 4, 9, {"stone": 0.10}, "a wheel with stones in the outer ring"),
    20: (TOP, 4, 8, {"fire": 2}, "fire bubbles in the field"),
    21: (PETS, 5, 9, {"chain": 0.10}, "five colours, chained bubbles"),
    22: (ROUND, 4, 9, {"grow": 2}, "grow bubbles on the wheel"),
    23: (TOP, 5, 9, {"water": 2, "stone": 0.08}, "water bubbles that wash stones away"),
    24: (PETS, 5, 9, {"triple": 2}, "triple bubbles"),
    25: (ROUND, 5, 9, {"crate": 0.15}, "a wheel of crates"),
    26: (TOP, 5, 12, {}, "a tall field"),
    27: (PETS, 6, 9, {}, "six colours"),
    28: (ROUND, 5, 9, {"chain": 0.12, "random": 0.1}, "chains and random bubbles on the wheel"),
    29: (TOP, 5, 10, {"crate": 0.1, "chain": 0.1}, "crates and chains together"),
    30: (PETS, 5, 10, {"crate": 0.08, "stone": 0.06, "fire": 1, "water": 1}, "blocks of every kind"),
}
GOALS = [TOP, PETS, ROUND]


def plan(level):
    """(goal, colours, rows, features, note) of a level."""
    if level in LESSONS:
        return LESSONS[level]
    rng = random.Random(level * 7919)
    goal = GOALS[level % 3]
    stretch = (level - 31) / 70.0  # 0 .. 1 along the later map
    colours = 4 + (1 if stretch > 0.15 else 0) + (1 if stretch > 0.6 and rng.random() < 0.6 else 0)
    rows = 9 if goal == ROUND else rng.choice([8, 9, 10, 11, 12] if stretch > 0.3 else [7, 8, 9, 10])
    feats = {}
    pool = ["random", "crate", "chain", "stone", "fire", "grow", "water", "triple"]
    for name in rng.sample(pool, 2 + (1 if stretch > 0.3 else 0) + (1 if stretch > 0.7 else 0)):
        if name in ("fire", "grow", "water", "triple"):
            feats[name] = rng.choice([1, 2])
        else:
            feats[name] = round(0.05 + 0.08 * stretch + 0.05 * rng.random(), 3)
    names = ", ".join(sorted(feats))
    return goal, colours, rows, feats, "mix: " + names


def colour_runs(rng, colours, width):
    row, cur, run = [], rng.randint(1, colours), 0
    for _ in range(width):
        if run >= 2 and rng.random() < 0.5:
            cur = rng.choice([c for c in range(1, colours + 1) if c != cur] or [cur])
            run = 0
        row.append(cur)
        run += 1
    return row


def hex_distance(r1, c1, r2, c2):
    def cube(r, c):
        x = c - (r - (r & 1)) // 2
        return x, r, -x - r
    a, b = cube(r1, c1), cube(r2, c2)
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def layout(level, variant):
    goal, colours, rows, feats, _ = plan(level)
    rng = random.Random(level * 1000 + variant)
    grid = [colour_runs(rng, colours, 11) for _ in range(rows)]
    protected = set()
    if goal == ROUND:
        cr, cc = 4, 5
        for r in range(rows):
            for c in range(11):
                d = hex_distance(r, c, cr, cc)
                if d > 4:
                    grid[r][c] = 0
                elif d <= 1:
                    protected.add((r, c))
        grid[cr][cc] = CENTRE
    else:
        # The last rows narrow like a funnel.
        for k, r in enumerate(range(max(rows - 3, 1), rows)):
            for c in range(k + 1):
                grid[r][c] = 0
                grid[r][10 - c] = 0
    if goal == TOP:
        grid[0] = [grid[0][c] if c % 2 == 0 else 0 for c in range(11)]
        for c in range(11):
            protected.add((0, c))
    cells = [(r, c) for r in range(rows) for c in range(11) if grid[r][c] and (r, c) not in protected]
    rng.shuffle(cells)
    taken = set()

    def free_cells():
        return [rc for rc in cells if rc not in taken]

    for name, amount in sorted(feats.items()):
        if name in ("fire", "grow", "water", "triple"):
            code = {"fire": FIRE, "grow": GROW, "water": WATER, "triple": TRIPLE}[name]
            for rc in free_cells()[:amount]:
                grid[rc[0]][rc[1]] = code
                taken.add(rc)
            continue
        count = max(1, int(len(cells) * amount))
        for rc in free_cells()[:count]:
            r, c = rc
            if name == "random":
                grid[r][c] = RANDOM
            elif name == "crate":
                grid[r][c] = CRATE
            elif name == "stone":
                grid[r][c] = STONE
            elif name == "chain":
                grid[r][c] = CHAIN0 + (grid[r][c] - 1 if 1 <= grid[r][c] <= 6 else 0)
            taken.add(rc)
    if goal == PETS:
        cubs = 2 + min(4, level // 20)
        lower = [rc for rc in free_cells() if rc[0] >= rows // 3]
        for r, c in lower[:cubs]:
            colour = grid[r][c] if 1 <= grid[r][c] <= 6 else rng.randint(1, colours)
            grid[r][c] = CUB0 + colour - 1
    return grid


def bubbles(grid):
    return sum(1 for row in grid for v in row if v and v != CENTRE)


def text(level, grid, moves, stars):
    goal, colours, rows, feats, _ = plan(level)
    size = rows + (8 if goal == ROUND else 0)
    offered = [int("fire" in feats or level % 4 == 0), int("grow" in feats), int("water" in feats),
               int("triple" in feats or level % 5 == 0)]
    out = [f"MODE {goal}", f"SIZE 11/{size}", f"LIMIT 0/{moves}", f"COLOR LIMIT {colours}",
           "STARS {}/{}/{}".format(*stars), "POWERUPS {}/{}/{}/{}".format(*offered)]
    out += [" ".join(str(v) for v in row) for row in grid]
    return "\n".join(out) + "\n"


def read_level(level):
    """The header lines and the layout of a shipped level file."""
    with open(os.path.join(LEVELS, f"{level}.txt")) as f:
        lines = [ln for ln in f.read().splitlines() if ln.strip()]
    return lines[:6], [[int(v) for v in ln.split()] for ln in lines[6:]]


def kept_text(header, grid, moves, stars):
    """A level file with its own header and layout, and a new move limit and stars."""
    out = []
    for ln in header:
        if ln.startswith("LIMIT"):
            ln = f"LIMIT 0/{moves}"
        elif ln.startswith("STARS"):
            ln = "STARS {}/{}/{}".format(*stars)
        out.append(ln)
    out += [" ".join(str(v) for v in row) for row in grid]
    return "\n".join(out) + "\n"


def play(game, level, seed):
    p = subprocess.run([game, "--autoplay", "--level", str(level), "--seed", str(seed)],
                       capture_output=True, text=True, timeout=120)
    for line in reversed(p.stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    return {"result": "unfinished", "shots": 0, "score": 0}


def play_all(game, levels, seeds, jobs):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {(lv, s): pool.submit(play, game, lv, s) for lv in levels for s in range(1, seeds + 1)}
        return {lv: [futures[(lv, s)].result() for s in range(1, seeds + 1)] for lv in levels}


def quantile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, max(0, int(math.ceil(q * len(v))) - 1))]


def slack(level):
    """Spare moves over the measured shots, along waves of five: build up, a hard one, a breather."""
    wave = [1.35, 1.2, 1.1, 0.95, 1.6][level % 5]
    if level < 30:
        wave += 0.25
    # Tighter along the map: the later waves spare about a sixth fewer moves than the first.
    return wave * (1.0 - 0.16 * max(0, level - 30) / 70.0)


def write(level, content):
    with open(os.path.join(LEVELS, f"{level}.txt"), "w") as f:
        f.write(content)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--first", type=int, default=17)
    ap.add_argument("--last", type=int, default=100)
    ap.add_argument("--seeds", type=int, default=8)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--only", help="comma-separated levels instead of --first .. --last")
    ap.add_argument("--keep-layout", action="store_true",
                    help="keep the files' layouts; set only their move limits and stars again")
    a = ap.parse_args()
    levels = [int(v) for v in a.only.split(",")] if a.only else list(range(a.first, a.last + 1))
    if a.keep_layout:
        recalibrate(a, levels)
        return
    grids, variant = {}, {lv: 0 for lv in levels}
    pending = list(levels)
    for attempt in range(4):
        for lv in pending:
            grids[lv] = layout(lv, variant[lv])
            write(lv, text(lv, grids[lv], 80, (10, 20, 30)))
        runs = play_all(a.game, pending, a.seeds, a.jobs)
        shots = {}
        again = []
        for lv in pending:
            won = [r["shots"] for r in runs[lv] if r.get("result") == "won"]
            if len(won) * 4 < a.seeds * 3:
                variant[lv] += 1
                again.append(lv)
            else:
                shots[lv] = won
        for lv, won in shots.items():
            moves = max(8, int(math.ceil(quantile(won, 0.5) * slack(lv))))
            write(lv, text(lv, grids[lv], moves, (10, 20, 30)))
            grids[lv] = (grids[lv], moves)
        pending = again
        if not pending:
            break
    for lv in pending:
        print(f"level {lv}: the bot cannot win its layouts; not written", file=sys.stderr)
        os.remove(os.path.join(LEVELS, f"{lv}.txt"))
    done = [lv for lv in levels if lv not in pending]
    set_stars(a, {lv: grids[lv] for lv in done}, lambda lv, grid, moves, stars: text(lv, grid, moves, stars))


def set_stars(a, levels, make_text):
    """Step 3 for {level: (grid, moves)}: more moves until the bot wins, then the stars from its scores."""
    runs = play_all(a.game, list(levels), a.seeds, a.jobs)
    for lv, (grid, moves) in levels.items():
        won = [r["score"] for r in runs[lv] if r.get("result") == "won"]
        while not won:  # too tight after all: more room until the bot wins it
            moves = int(moves * 1.25) + 2
            write(lv, make_text(lv, grid, moves, (10, 20, 30)))
            won = [r["score"] for r in play_all(a.game, [lv], a.seeds, a.jobs)[lv] if r.get("result") == "won"]
        s3 = max(30, int(quantile(won, 0.5)) // 10 * 10)
        n = bubbles(grid) * 10
        s2 = max(20, min(int(n * 0.9) // 10 * 10, int(s3 * 0.7) // 10 * 10))
        s1 = max(10, min(int(n * 0.25) // 10 * 10, int(s2 * 0.4) // 10 * 10))
        write(lv, make_text(lv, grid, moves, (s1, s2, s3)))
        goal = ["Top", "Round", "RescuePets"][plan(lv)[0]]
        print(f"| {lv} | {goal} | {moves} | {plan(lv)[1]} | {plan(lv)[4]} |")


def recalibrate(a, levels):
    """Steps 2 and 3 again over the shipped layouts of `levels`."""
    headers, grids = {}, {}
    for lv in levels:
        headers[lv], grids[lv] = read_level(lv)

    def make_text(lv, grid, moves, stars):
        return kept_text(headers[lv], grid, moves, stars)

    for lv in levels:
        write(lv, make_text(lv, grids[lv], 80, (10, 20, 30)))
    runs = play_all(a.game, levels, a.seeds, a.jobs)
    calibrated = {}
    for lv in levels:
        won = [r["shots"] for r in runs[lv] if r.get("result") == "won"]
        moves = max(8, int(math.ceil(quantile(won, 0.5) * slack(lv)))) if won else 80
        write(lv, make_text(lv, grids[lv], moves, (10, 20, 30)))
        calibrated[lv] = (grids[lv], moves)
    set_stars(a, calibrated, make_text)


if __name__ == "__main__":
    main()
