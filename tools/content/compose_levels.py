#!/usr/bin/env python3
"""Build level pictures and level files from level descriptions.

    tools/content/compose_levels.py fa            # built-in Persian 1..20
    tools/content/compose_levels.py ar 5 7        # built-in Arabic 5..7
    tools/content/compose_levels.py downloads     # downloadable 21..520, both languages
    tools/content/compose_levels.py --labels-only fa   # re-place the labels only

fa/ar write assets/levels/LANG/N.txt (LF lines) and N.jpg. downloads reads
levels/downloads/fa/N.txt and ar/N.txt (the same pictures, a word per
language) and writes one picture, content/arpic/N.jpg, with the Persian
words file content/arpic/N.png (CR LF lines) beside it and the Arabic one in
content/ar/arpic/N.png, whose N.jpg is a link to the same picture. The
objects' boxes and the seed go to levels/downloads/objects.txt, which
glyphfall-levels validate --objects reads to check each label's distance.
The words files list a level's words in the order levels/downloads/board_order.txt
gives (order_boards.py finds it), the objects' list too.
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
    boxes = lk.measure_labels([it.word for it in items], lang)
    failed = lk.place_labels(items, boxes)
    if failed:
        sys.exit(f"{desc}: no room beside its object for " + ", ".join(failed))
    if not picture:
        return items
    draw(items, jpg, seed, number)
    return items


def draw(items: list[lk.Item], jpg: str, seed: int, number: int, quality: int = 85) -> None:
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
                "-quality", str(quality), jpg]
        run(cmd)


OBJECTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", "downloads", "objects.txt")


def read_objects() -> dict[int, list[str]]:
    out: dict[int, list[str]] = {}
    if os.path.exists(OBJECTS):
        with open(OBJECTS, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    out.setdefault(int(line.split()[0]), []).append(line.rstrip("\n"))
    return out


BOARD_ORDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", "downloads", "board_order.txt")


def read_board_order() -> dict[int, list[int]]:
    out: dict[int, list[int]] = {}
    if os.path.exists(BOARD_ORDER):
        with open(BOARD_ORDER, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    p = [int(v) for v in line.split()]
                    out[p[0]] = p[1:]
    return out


def write_objects(mine: dict[int, list[str]]) -> None:
    """Puts this run's levels into the objects file; runs over other ranges may write it
    at the same time, so the file is read again under a lock."""
    import fcntl
    with open(os.path.join(tempfile.gettempdir(), "glyphfall-objects.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        objects = read_objects()
        objects.update(mine)
        with open(OBJECTS + ".tmp", "w", encoding="utf-8") as f:
            f.write("# level word-index seed left top right bottom: each object's box on the picture\n")
            for n in sorted(objects):
                f.write("".join(l + "\n" for l in objects[n]))
        os.replace(OBJECTS + ".tmp", OBJECTS)


def compose_downloads(n: int, picture: bool, objects: dict[int, list[str]]) -> None:
    """One downloadable level: the layout (a seed that leaves room for the labels of both
    languages), the picture once, and a words file per language."""
    base = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", "downloads")
    items = {lang: lk.read_description(os.path.join(base, lang, f"{n}.txt")) for lang in ("fa", "ar")}
    if [it.emoji for it in items["fa"]] != [it.emoji for it in items["ar"]]:
        sys.exit(f"level {n}: the Persian and Arabic descriptions name different pictures")
    boxes = {lang: lk.measure_labels([it.word for it in items[lang]], lang) for lang in items}
    known = objects.get(n)
    tries = [int(known[0].split()[2])] if known and not picture else [n * 7919 + 3 + 104729 * k for k in range(40)]
    def placed(seed: int, strict: bool) -> bool:
        for lang in items:
            lk.layout(items[lang], seed)
            if lk.layout_problems(items[lang]) or lk.place_labels(items[lang], boxes[lang], strict):
                return False
        return True
    # Each label nearer to its own object than to any other where a layout allows it.
    found = next(((seed, strict) for strict in (True, False) for seed in tries if placed(seed, strict)), None)
    if not found:
        sys.exit(f"level {n}: no layout leaves room for every label in both languages")
    seed, strict = found
    placed(seed, strict)
    if not strict:
        print(f"level {n}: a label stands nearer to another object than to its own", file=sys.stderr)
    fa_dir = os.path.join(lk.REPO, "content", "arpic")
    ar_dir = os.path.join(lk.REPO, "content", "ar", "arpic")
    os.makedirs(fa_dir, exist_ok=True)
    os.makedirs(ar_dir, exist_ok=True)
    if picture:
        # 500 of them: a little more compression keeps the content folder small.
        draw(items["fa"], os.path.join(fa_dir, f"{n}.jpg"), seed, n, quality=78)
    link = os.path.join(ar_dir, f"{n}.jpg")
    if not os.path.islink(link):
        if os.path.exists(link):
            os.unlink(link)
        os.symlink(os.path.join("..", "..", "arpic", f"{n}.jpg"), link)
    # The words files list the words in the order that keeps the first boards' tiles large
    # (order_boards.py); the picture keeps the description's order.
    order = read_board_order().get(n, list(range(len(items["fa"]))))
    for lang, folder in (("fa", fa_dir), ("ar", ar_dir)):
        lines = lk.level_lines(items[lang])
        with open(os.path.join(folder, f"{n}.png"), "wb") as f:
            f.write("".join(lines[i] + "\r\n" for i in order).encode("utf-8"))
    objects[n] = [f"{n} {j} {seed} {it.ex} {it.ey} {it.ex + it.size} {it.ey + it.size}"
                  for j, it in enumerate(items["fa"][i] for i in order)]
    print(f"downloads {n}: {len(items['fa'])} words")


def main(argv: list[str]) -> None:
    picture = "--labels-only" not in argv
    argv = [a for a in argv if a != "--labels-only"]
    if len(argv) < 2 or argv[1] not in ("fa", "ar", "downloads"):
        sys.exit(__doc__)
    lang = argv[1]
    if lang == "downloads":
        lo = int(argv[2]) if len(argv) > 2 else 21
        hi = int(argv[3]) if len(argv) > 3 else (lo if len(argv) > 2 else 10 ** 6)
        folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", "downloads", "fa")
        numbers = sorted(int(os.path.basename(p)[:-4]) for p in glob.glob(os.path.join(folder, "*.txt")))
        known = read_objects()
        mine: dict[int, list[str]] = {}
        try:
            for n in numbers:
                if lo <= n <= hi:
                    if n in known:
                        mine[n] = known[n]
                    compose_downloads(n, picture, mine)
                    if len(mine) % 20 == 0:
                        write_objects(mine)
        finally:
            write_objects(mine)
        return
    lo, hi = 1, 20
    if len(argv) > 2:
        lo = int(argv[2])
        hi = int(argv[3]) if len(argv) > 3 else lo
    desc_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", lang)
    out_dir = os.path.join(lk.REPO, "assets", "levels", lang)
    os.makedirs(out_dir, exist_ok=True)
    numbers = sorted(int(os.path.basename(p)[:-4]) for p in glob.glob(os.path.join(desc_dir, "*.txt")))
    for n in numbers:
        if not lo <= n <= hi:
            continue
        desc = os.path.join(desc_dir, f"{n}.txt")
        seed = n * 7919 + (0 if lang == "fa" else 1)
        items = compose(desc, os.path.join(out_dir, f"{n}.jpg"), seed, n, lang, picture)
        with open(os.path.join(out_dir, f"{n}.txt"), "wb") as f:
            f.write("".join(l + "\n" for l in lk.level_lines(items)).encode("utf-8"))
        print(f"{lang} {n}: {len(items)} words")


if __name__ == "__main__":
    main(sys.argv)
