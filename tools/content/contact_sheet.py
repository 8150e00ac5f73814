#!/usr/bin/env python3
"""Contact sheet of the built-in pictures with their answer labels drawn on.

    tools/content/contact_sheet.py fa|ar|downloads-fa|downloads-ar [first last]

Writes docs/contact_sheet_LANG.jpg. Each label is drawn the way the game
places it: centred on (B, A) of its location, in Vazirmatn Bold, shaped by
Pango (ImageMagick's own text drawing does not join Arabic letters here).
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile

import levelkit as lk

LABEL_PT = 46


def fontconfig(tmp: str) -> dict:
    conf = os.path.join(tmp, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                '<include ignore_missing="yes">/etc/fonts/fonts.conf</include>'
                f'<dir>{os.path.join(lk.REPO, "assets", "fonts")}</dir>'
                f'<cachedir>{os.path.join(tmp, "cache")}</cachedir></fontconfig>')
    return dict(os.environ, FONTCONFIG_FILE=conf)


def read_level(lang: str, n: int) -> tuple[str, list[tuple[int, int, str]]]:
    if lang.startswith("downloads-"):
        folder = ("arpic",) if lang == "downloads-fa" else ("ar", "arpic")
        base = os.path.join(lk.REPO, "content", *folder, str(n))
        text = open(base + ".png", encoding="utf-8", newline="").read().split("\r")
    else:
        base = os.path.join(lk.REPO, "assets", "levels", lang, str(n))
        text = open(base + ".txt", encoding="utf-8", newline="").read().split("\n")
    out = []
    for line in text:
        line = line.strip()
        if not line:
            continue
        loc, word = [p for p in line.split("***") if p][:2]
        a, b = loc.strip().split("-")[:2]
        out.append((int(a), int(b), word.strip()))
    return base + ".jpg", out


def labelled(jpg: str, labels, out: str, env: dict, tmp: str, n: int) -> None:
    cmd = ["convert", jpg]
    for k, (a, b, word) in enumerate(labels):
        txt = os.path.join(tmp, f"t{k}.png")
        safe = word.replace("&", "&amp;").replace("<", "&lt;")
        subprocess.run(["convert", "-background", "none", f"pango:<span font=\"Vazirmatn Bold {LABEL_PT}\" "
                        f"foreground=\"#3A2E5C\">{safe}</span>", "-trim", "+repage", txt], check=True, env=env)
        w, h = map(int, subprocess.run(["identify", "-format", "%w %h", txt], check=True,
                                       capture_output=True, text=True).stdout.split())
        pw, ph = w + 36, lk.LABEL_H
        x0, y0 = b - pw // 2, a - ph // 2
        cmd += ["-fill", "#FFFFFFE0", "-stroke", "#E8743B", "-strokewidth", "3",
                "-draw", f"roundrectangle {x0},{y0} {x0 + pw},{y0 + ph} 30,30",
                txt, "-geometry", f"+{b - w // 2}+{a - h // 2}", "-composite",
                "-fill", "#E8743B", "-stroke", "none", "-draw", f"circle {b},{a} {b + 4},{a}"]
    cmd += ["-fill", "#3A2E5C", "-stroke", "none", "-font", "DejaVu-Sans-Bold", "-pointsize", "40",
            "-gravity", "NorthWest", "-annotate", "+16+8", str(n), out]
    subprocess.run(cmd, check=True, env=env)


def main(argv: list[str]) -> None:
    if len(argv) < 2 or argv[1] not in ("fa", "ar", "downloads-fa", "downloads-ar"):
        sys.exit(__doc__)
    lang = argv[1]
    lo, hi = (1, 20) if not lang.startswith("downloads-") else (21, 40)
    if len(argv) > 3:
        lo, hi = int(argv[2]), int(argv[3])
    os.makedirs(os.path.join(lk.REPO, "docs"), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        env = fontconfig(tmp)
        tiles = []
        for n in range(lo, hi + 1):
            jpg, labels = read_level(lang, n)
            out = os.path.join(tmp, f"{n}.png")
            labelled(jpg, labels, out, env, tmp, n)
            tiles.append(out)
        sheet = os.path.join(lk.REPO, "docs", f"contact_sheet_{lang}.jpg")
        subprocess.run(["montage", *tiles, "-tile", "4x", "-geometry", "512x350+6+6",
                        "-background", "#3A2E5C", "-quality", "85", sheet], check=True, env=env)
        print(sheet)


if __name__ == "__main__":
    main(sys.argv)
