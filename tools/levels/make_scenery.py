#!/usr/bin/env python3
"""Draws the level backgrounds of the map's zones: one sky and ground for every ten levels.

    tools/levels/make_scenery.py            # writes content/art/zone_1.svg .. zone_12.svg

Each picture is 540 x 960 like content/art/background.svg and keeps to what the game's SVG loader reads
(content/art/README.md): rects, circles, ellipses, paths and polygons, linear and radial gradients given in
percentages, opacity. The sky fills the top, the ground the last fifth, under the pots.
"""
import math
import os
import random

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
W, H = 540, 960

# name, sky stops (top, middle, bottom), what hangs in the sky, the ground, its two colours
ZONES = [
    ("Clover Meadow", ("#7fd0ff", "#c8ecff", "#fff3d8"), "sun", "hills", ("#8fdc6e", "#4fa844")),
    ("Bluebell Wood", ("#8fb8ff", "#d6e4ff", "#f2ecff"), "clouds", "pines", ("#6f9ad8", "#3d5fa8")),
    ("Pebble Brook", ("#9ad8f0", "#dff4f6", "#f6fbe8"), "sun", "brook", ("#9fd486", "#68a85a")),
    ("Sunflower Hills", ("#ffc46b", "#ffe6a8", "#fff6dc"), "sun", "sunflowers", ("#e0b23e", "#b58424")),
    ("Misty Marsh", ("#9fc3b8", "#d5e6df", "#eef4ee"), "mist", "reeds", ("#6fa89a", "#3f7a6c")),
    ("Amber Canyon", ("#f29a6a", "#ffc9a0", "#ffe9d2"), "sun", "mesas", ("#d9733e", "#a04a26")),
    ("Coral Cove", ("#62d2e6", "#b8f0f2", "#fff4e0"), "sun", "sea", ("#2fa8c8", "#f4d9a0")),
    ("Frost Peaks", ("#a8c8f0", "#e0ecfa", "#f8fbff"), "snow", "peaks", ("#ffffff", "#a9c2e2")),
    ("Lantern Town", ("#5a4a9c", "#b07ab8", "#f8b890"), "lanterns", "roofs", ("#3a2f66", "#ffd27a")),
    ("Moonlit Dunes", ("#1c2a5c", "#3d4f8c", "#7f7fb8"), "moon", "dunes", ("#c9a86a", "#8c6c3e")),
    ("Cloud Harbour", ("#b8a8ff", "#e4dcff", "#fff0f8"), "clouds", "cloudbank", ("#ffffff", "#e2d8ff")),
    ("Starfall Ridge", ("#120c36", "#3a2470", "#a05a9c"), "stars", "ridges", ("#2a1c4c", "#140c2a")),
]


def gradient(gid, stops, vertical=True):
    x2, y2 = ("0%", "100%") if vertical else ("100%", "0%")
    out = [f'<linearGradient id="{gid}" x1="0%" y1="0%" x2="{x2}" y2="{y2}">']
    for i, c in enumerate(stops):
        out.append(f'  <stop offset="{i / (len(stops) - 1):.2f}" stop-color="{c}" stop-opacity="1"/>')
    out.append("</linearGradient>")
    return "\n".join(out)


def cloud(x, y, s, opacity, colour="#ffffff"):
    return (f'<g transform="translate({x} {y}) scale({s})" opacity="{opacity}">'
            f'<ellipse cx="0" cy="0" rx="60" ry="22" fill="{colour}"/><circle cx="-22" cy="-12" r="24" fill="{colour}"/>'
            f'<circle cx="14" cy="-20" r="30" fill="{colour}"/><circle cx="44" cy="-6" r="18" fill="{colour}"/></g>')


def sky_things(kind, rng):
    out = []
    if kind in ("sun", "clouds", "mist"):
        if kind == "sun":
            out.append('<circle cx="430" cy="110" r="130" fill="url(#glow)"/>')
            out.append('<circle cx="430" cy="110" r="44" fill="#fff6c8" opacity="0.9"/>')
        for _ in range(6 if kind != "mist" else 3):
            out.append(cloud(rng.randint(40, 500), rng.randint(120, 640), round(rng.uniform(0.5, 1.1), 2),
                             round(rng.uniform(0.35, 0.85), 2)))
        if kind == "mist":
            for y in (420, 560, 700):
                out.append(f'<rect x="0" y="{y}" width="{W}" height="46" rx="23" fill="#ffffff" opacity="0.28"/>')
    elif kind == "snow":
        for _ in range(70):
            out.append(f'<circle cx="{rng.randint(0, W)}" cy="{rng.randint(0, 800)}" r="{rng.choice([2, 3, 4])}" '
                       f'fill="#ffffff" opacity="{round(rng.uniform(0.5, 0.95), 2)}"/>')
    elif kind == "lanterns":
        for _ in range(9):
            x, y = rng.randint(30, 510), rng.randint(80, 560)
            out.append(f'<circle cx="{x}" cy="{y}" r="26" fill="url(#glow)"/>')
            out.append(f'<rect x="{x - 9}" y="{y - 12}" width="18" height="24" rx="7" fill="#ffb25a" opacity="0.9"/>')
    elif kind in ("moon", "stars"):
        for _ in range(90 if kind == "stars" else 60):
            out.append(f'<circle cx="{rng.randint(0, W)}" cy="{rng.randint(0, 760)}" r="{rng.choice([1, 1.5, 2, 2.5])}" '
                       f'fill="#ffffff" opacity="{round(rng.uniform(0.4, 1.0), 2)}"/>')
        if kind == "moon":
            out.append('<circle cx="120" cy="130" r="120" fill="url(#glow)"/>')
            out.append('<circle cx="120" cy="130" r="46" fill="#fff4cc"/>')
            out.append('<circle cx="140" cy="116" r="42" fill="#24336c"/>')
        else:
            for _ in range(3):
                x, y = rng.randint(80, 480), rng.randint(60, 420)
                out.append(f'<path d="M{x} {y} L{x - 90} {y + 45}" stroke="#ffffff" stroke-width="2.5" '
                           f'stroke-opacity="0.55" fill="none"/>')
                out.append(f'<circle cx="{x}" cy="{y}" r="3.5" fill="#ffffff"/>')
    return out


def wave_path(base, amp, waves, phase, rng):
    pts = [f"M0 {base}"]
    step = W / (waves * 2)
    for i in range(waves * 2):
        x1 = step * (i + 0.5)
        y1 = base + (amp if (i + phase) % 2 else -amp) * rng.uniform(0.6, 1.0)
        pts.append(f"Q{x1:.0f} {y1:.0f} {step * (i + 1):.0f} {base}")
    return " ".join(pts) + f" L{W} {H} L0 {H} Z"


def ground(kind, colours, rng):
    a, b = colours
    out = []
    if kind in ("hills", "brook", "sunflowers", "reeds", "cloudbank"):
        out.append(f'<path d="{wave_path(835, 40, 2, 0, rng)}" fill="{a}"/>')
        out.append(f'<path d="{wave_path(885, 26, 3, 1, rng)}" fill="{b}"/>')
        if kind == "brook":
            out.append('<path d="M0 930 C120 900 220 950 330 920 C420 898 480 930 540 915 L540 945 '
                       'C480 955 420 930 330 948 C220 972 120 930 0 955 Z" fill="#7fd6ff" opacity="0.85"/>')
            for _ in range(12):
                out.append(f'<ellipse cx="{rng.randint(10, 530)}" cy="{rng.randint(900, 955)}" rx="7" ry="4" '
                           f'fill="#d8d2c4"/>')
        if kind == "sunflowers":
            for x in range(30, 540, 70):
                y = 870 + rng.randint(-10, 20)
                out.append(f'<path d="M{x} {y} L{x} {y + 60}" stroke="#4f8a2e" stroke-width="4"/>')
                for k in range(8):
                    t = k * math.pi / 4
                    out.append(f'<circle cx="{x + 11 * math.cos(t):.1f}" cy="{y + 11 * math.sin(t):.1f}" r="7" '
                               f'fill="#ffd23a"/>')
                out.append(f'<circle cx="{x}" cy="{y}" r="7" fill="#7a4a1e"/>')
        if kind == "reeds":
            for x in range(8, 540, 16):
                h = rng.randint(30, 80)
                out.append(f'<path d="M{x} 960 Q{x + rng.randint(-8, 8)} {960 - h / 2} {x + rng.randint(-6, 6)} '
                           f'{960 - h}" stroke="#2f5a4c" stroke-width="3" fill="none"/>')
                if rng.random() < 0.3:
                    out.append(f'<ellipse cx="{x}" cy="{960 - h}" rx="3" ry="9" fill="#7a4a2e"/>')
        if kind == "hills":
            for _ in range(14):
                x, y = rng.randint(10, 530), rng.randint(880, 950)
                out.append(f'<circle cx="{x - 4}" cy="{y}" r="5" fill="#3f8a36"/><circle cx="{x + 4}" cy="{y}" r="5" '
                           f'fill="#3f8a36"/><circle cx="{x}" cy="{y - 6}" r="5" fill="#3f8a36"/>')
        if kind == "cloudbank":
            for x in range(0, 560, 60):
                out.append(f'<circle cx="{x}" cy="{850 + rng.randint(-10, 10)}" r="{rng.randint(38, 52)}" '
                           f'fill="#ffffff" opacity="0.9"/>')
    elif kind == "pines":
        out.append(f'<rect x="0" y="860" width="{W}" height="100" fill="{b}"/>')
        for row, (base, scale, colour) in enumerate(((870, 1.0, a), (905, 1.25, b))):
            for x in range(-10, 560, int(48 * scale)):
                h = rng.randint(70, 110) * scale
                out.append(f'<polygon points="{x},{base - h:.0f} {x - 22 * scale:.0f},{base + 10} '
                           f'{x + 22 * scale:.0f},{base + 10}" fill="{colour}"/>')
        out.append(f'<rect x="0" y="915" width="{W}" height="45" fill="{b}"/>')
    elif kind == "mesas":
        out.append(f'<path d="M0 800 L60 800 L80 760 L170 760 L190 810 L300 810 L320 740 L420 740 L445 800 '
                   f'L540 800 L540 960 L0 960 Z" fill="{a}"/>')
        out.append(f'<path d="M0 880 L120 880 L140 850 L260 850 L280 890 L540 890 L540 960 L0 960 Z" fill="{b}"/>')
        for y in (775, 790):
            out.append(f'<rect x="80" y="{y}" width="90" height="4" fill="{b}" opacity="0.5"/>')
    elif kind == "sea":
        out.append(f'<rect x="0" y="820" width="{W}" height="140" fill="{a}"/>')
        for y in (835, 860, 885):
            out.append(f'<path d="{wave_path(y, 6, 6, y % 2, rng)}" fill="#ffffff" opacity="0.18"/>')
        out.append(f'<path d="{wave_path(910, 16, 2, 0, rng)}" fill="{b}"/>')
        for _ in range(6):
            x, y = rng.randint(20, 520), rng.randint(925, 950)
            out.append(f'<circle cx="{x}" cy="{y}" r="6" fill="#ff8a7a"/><circle cx="{x + 7}" cy="{y - 4}" r="4" '
                       f'fill="#ff8a7a"/>')
    elif kind == "peaks":
        out.append(f'<polygon points="-20,960 110,740 240,960" fill="{b}"/><polygon points="150,960 300,700 460,960" '
                   f'fill="{b}"/><polygon points="360,960 470,770 580,960" fill="{b}"/>')
        out.append('<polygon points="110,740 80,790 100,785 120,800 140,790" fill="#ffffff"/>')
        out.append('<polygon points="300,700 262,770 290,760 310,780 340,765" fill="#ffffff"/>')
        out.append('<polygon points="470,770 445,810 465,805 480,815 495,808" fill="#ffffff"/>')
        out.append(f'<path d="{wave_path(900, 18, 2, 1, rng)}" fill="{a}"/>')
    elif kind == "roofs":
        out.append(f'<rect x="0" y="880" width="{W}" height="80" fill="{a}"/>')
        x = -10
        while x < W:
            w, h = rng.randint(50, 80), rng.randint(60, 130)
            out.append(f'<rect x="{x}" y="{880 - h}" width="{w}" height="{h + 80}" fill="{a}"/>')
            out.append(f'<polygon points="{x - 6},{880 - h} {x + w / 2:.0f},{880 - h - 30} {x + w + 6},{880 - h}" '
                       f'fill="{a}"/>')
            for wy in range(880 - h + 15, 880, 28):
                if rng.random() < 0.6:
                    out.append(f'<rect x="{x + w / 2 - 7:.0f}" y="{wy}" width="14" height="16" rx="3" fill="{b}"/>')
            x += w + rng.randint(4, 16)
    elif kind == "dunes":
        out.append(f'<path d="{wave_path(840, 34, 1, 0, rng)}" fill="{b}"/>')
        out.append(f'<path d="{wave_path(890, 28, 2, 1, rng)}" fill="{a}"/>')
        out.append('<path d="M430 880 L430 830 M430 850 L414 838 M430 845 L446 832" stroke="#2f4a2a" '
                   'stroke-width="6" fill="none"/>')
    elif kind == "ridges":
        out.append(f'<path d="M0 820 L70 780 L130 810 L210 740 L290 800 L360 760 L440 810 L540 770 L540 960 '
                   f'L0 960 Z" fill="{a}"/>')
        out.append(f'<path d="M0 890 L90 850 L170 880 L260 840 L350 885 L450 845 L540 880 L540 960 L0 960 Z" '
                   f'fill="{b}"/>')
    return out


def picture(index):
    name, sky, above, kind, colours = ZONES[index]
    rng = random.Random(1000 + index)
    glow = "#fff8d0" if above in ("sun", "lanterns", "moon") else "#ffffff"
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">',
             f"<!-- {name}: the sky and ground of levels {index * 10 + 1} to {index * 10 + 10} -->", "<defs>",
             gradient("sky", sky),
             '<radialGradient id="glow" cx="50%" cy="50%" r="50%">'
             f'<stop offset="0" stop-color="{glow}" stop-opacity="0.9"/>'
             f'<stop offset="0.45" stop-color="{glow}" stop-opacity="0.4"/>'
             f'<stop offset="1" stop-color="{glow}" stop-opacity="0"/></radialGradient>',
             "</defs>", f'<rect x="0" y="0" width="{W}" height="{H}" fill="url(#sky)"/>']
    parts += sky_things(above, rng)
    parts += ground(kind, colours, rng)
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    for i in range(len(ZONES)):
        with open(os.path.join(ROOT, "content", "art", f"zone_{i + 1}.svg"), "w") as f:
            f.write(picture(i))


if __name__ == "__main__":
    main()
