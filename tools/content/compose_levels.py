#!/usr/bin/env python3
"""Build level pictures and level files from level descriptions.

    tools/content/compose_levels.py fa            # built-in Persian 1..20
    tools/content/compose_levels.py ar 5 7        # built-in Arabic 5..7
    tools/content/compose_levels.py shared        # downloadable 21..120
    tools/content/compose_levels.py --labels-only fa   # re-place the labels only

fa/ar write assets/levels/LANG/N.txt (LF lines) and N.jpg; shared writes
content/arpic/N.png (the words file, CR LF lines) and N.jpg.
Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert. The Twemoji
SVGs are read from assets/art/twemoji/ (fetch_twemoji.sh adds new ones).

Each label goes beside its object, measured with the game's font by
glyphfall-levels (a build in build/*/tools, or $GLYPHFALL_LEVELS), in the
level's language (both for the shared levels). --labels-only keeps the
pictures: the objects stand where the same seed puts them, and only the
label locations in the level files change.
"""

from __future__ import annotations

import glob
import os
import subprocess
import sys
import tempfile

import levelkit as lk

# Soft two-stop backgrounds taken from the theme palettes, plus the tint of
# the large blurred shapes drawn over them.
BACKGROUNDS = [
    ("#FFF6E5", "#FFE2BF", "#FFFFFF", "#F7C98B"),  # saffron
    ("#EAF4E4", "#CFE8C2", "#FFFFFF", "#A8D39A"),  # forest
    ("#E3F2FB", "#C4E2F5", "#FFFFFF", "#9ACBEA"),  # sea
    ("#FCEEF3", "#F6D3E1", "#FFFFFF", "#EFAFC8"),  # petal
    ("#EEEBFA", "#D8D2F2", "#FFFFFF", "#B9AEE6"),  # dusk
]


def run(cmd: list[str]) -> None:
    subprocess.run(cmd, check=True)


def background(path: str, n: int, rng_seed: int) -> None:
    import random
    rng = random.Random(rng_seed)
    top, bottom, light, deep = BACKGROUNDS[n % len(BACKGROUNDS)]
    draws = []
    for _ in range(5):
        x = rng.randint(-100, lk.PIC_W + 100)
        y = rng.randint(-100, lk.PIC_H + 100)
        r = rng.randint(140, 320)
        colour = light if rng.random() < 0.6 else deep
        alpha = 0.45 if colour == light else 0.22
        draws += ["-fill", f"{colour}{int(alpha * 255):02X}",
                  "-draw", f"circle {x},{y} {x + r},{y}"]
    # A low hill line gives the objects something to stand on without
    # drawing the eye.
    hill_y = int(lk.PIC_H * 0.86)
    draws += ["-fill", f"{deep}30", "-draw",
              f"ellipse {lk.PIC_W // 2},{hill_y + 260} {lk.PIC_W},{300} 180,360"]
    run(["convert", "-size", f"{lk.PIC_W}x{lk.PIC_H}", f"gradient:{top}-{bottom}",
         "(", "-size", f"{lk.PIC_W}x{lk.PIC_H}", "xc:none", *draws,
         "-blur", "0x40", ")", "-composite", path])


def render_emoji(stem: str, size: int, out: str) -> None:
    svg = os.path.join(lk.TWEMOJI_DIR, stem + ".svg")
    if not os.path.exists(svg):
        sys.exit(f"missing {svg}: run tools/content/fetch_twemoji.sh {stem}")
    run(["rsvg-convert", "-w", str(size), "-h", str(size), svg, "-o", out])


def compose(desc: str, jpg: str, seed: int, number: int, lang: str, picture: bool) -> list[lk.Item]:
    items = lk.read_description(desc)
    lk.layout(items, seed)
    problems = lk.layout_problems(items)
    if problems:
        sys.exit(f"{desc}: " + "; ".join(problems))
    boxes = lk.measure_labels([it.word for it in items], "both" if lang == "shared" else lang)
    failed = lk.place_labels(items, boxes)
    if failed:
        sys.exit(f"{desc}: no room beside its object for " + ", ".join(failed))
    if not picture:
        return items
    with tempfile.TemporaryDirectory() as tmp:
        bg = os.path.join(tmp, "bg.png")
        background(bg, number, seed)
        cmd = ["convert", bg]
        for i, it in enumerate(items):
            png = os.path.join(tmp, f"{i}.png")
            render_emoji(it.emoji, it.size, png)
            # Soft contact shadow, then the object.
            sx = it.ex + it.size // 2
            sy = it.ey + it.size - it.size // 14
            cmd += ["(", "-size", f"{lk.PIC_W}x{lk.PIC_H}", "xc:none",
                    "-fill", "#3A2E5C22", "-draw",
                    f"ellipse {sx},{sy} {int(it.size * 0.36)},{max(6, it.size // 16)} 0,360",
                    "-blur", "0x8", ")", "-composite",
                    png, "-geometry", f"+{it.ex}+{it.ey}", "-composite"]
        cmd += ["-strip", "-interlace", "Plane", "-sampling-factor", "4:2:0",
                "-quality", "85", jpg]
        run(cmd)
    return items


def main(argv: list[str]) -> None:
    picture = "--labels-only" not in argv
    argv = [a for a in argv if a != "--labels-only"]
    if len(argv) < 2 or argv[1] not in ("fa", "ar", "shared"):
        sys.exit(__doc__)
    lang = argv[1]
    lo, hi = (1, 20) if lang != "shared" else (21, 10 ** 6)
    if len(argv) > 2:
        lo = int(argv[2])
        hi = int(argv[3]) if len(argv) > 3 else lo
    desc_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", lang)
    if lang == "shared":
        out_dir = os.path.join(lk.REPO, "content", "arpic")
    else:
        out_dir = os.path.join(lk.REPO, "assets", "levels", lang)
    os.makedirs(out_dir, exist_ok=True)
    numbers = sorted(int(os.path.basename(p)[:-4]) for p in glob.glob(os.path.join(desc_dir, "*.txt")))
    for n in numbers:
        if not lo <= n <= hi:
            continue
        desc = os.path.join(desc_dir, f"{n}.txt")
        seed = n * 7919 + (0 if lang == "fa" else 1 if lang == "ar" else 2)
        items = compose(desc, os.path.join(out_dir, f"{n}.jpg"), seed, n, lang, picture)
        lines = lk.level_lines(items)
        if lang == "shared":
            # The host's words file: CR LF line ends, despite the .png name.
            with open(os.path.join(out_dir, f"{n}.png"), "wb") as f:
                f.write("".join(l + "\r\n" for l in lines).encode("utf-8"))
        else:
            with open(os.path.join(out_dir, f"{n}.txt"), "wb") as f:
                f.write("".join(l + "\n" for l in lines).encode("utf-8"))
        print(f"{lang} {n}: {len(items)} words")


if __name__ == "__main__":
    main(sys.argv)
