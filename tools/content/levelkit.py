"""Shared helpers for the content scripts: level descriptions, layout, words.

A level description is a small text file, one object per line:

    1f98b پروانه
    1f99b اسب آبی

first the Twemoji file name (code points joined by '-', as in the npm
package), then the word exactly as the player should read it on the
picture (spaces and ZWNJs allowed). Lines starting with '#' are comments.
"""

from __future__ import annotations

import os
import random
import shutil
import subprocess
from dataclasses import dataclass

# Picture size: full width of the picture band, a little shorter than the
# band so the found-words slider fits under it.
PIC_W = 1024
PIC_H = 700

# Room an answer label may take, centred on its location. A 7-letter word in
# Vazirmatn Bold at label size is about 300 wide; the label art is ~70 tall.
# The object layout keeps this much room under each object; the labels
# themselves are measured with the game's font (measure_labels) and placed
# beside their objects (place_labels).
LABEL_W = 300
LABEL_H = 72
# The game keeps a label this far inside the picture's edges.
LABEL_INSET = 6
# Room left between two labels.
LABEL_GAP = 6
# The transparent margin inside a Twemoji square, as a share of its edge.
OBJECT_MARGIN = 0.06

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TWEMOJI_DIR = os.path.join(REPO, "assets", "art", "twemoji")

# The marks the game strips from words (the eight harakat U+064B..U+0652).
MARKS = "".join(chr(c) for c in range(0x064B, 0x0653))


@dataclass
class Item:
    emoji: str      # Twemoji file stem, e.g. "1f43b-200d-2744-fe0f"
    word: str       # written form, may contain spaces and ZWNJs
    a: int = 0      # label centre, from the top
    b: int = 0      # label centre, from the left
    lw: float = LABEL_W  # label box, as the game measures it
    lh: float = LABEL_H
    size: int = 0   # emoji edge in pixels
    ex: int = 0     # emoji top-left x
    ey: int = 0     # emoji top-left y
    last_row: bool = False  # in the bottom row of a picture of two rows or more


def read_description(path: str) -> list[Item]:
    items = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            emoji, word = line.split(None, 1)
            items.append(Item(emoji=emoji.lower(), word=" ".join(word.split())))
    return items


# What may part a written word (آب انبار, تخم‌مرغ): a space or a zero-width non-joiner. The
# game shows it on the label and keeps only the letters for the board.
ZWNJ = "\u200c"
WORD_BREAKS = (" ", ZWNJ)


def without_breaks(word: str) -> str:
    for c in WORD_BREAKS:
        word = word.replace(c, "")
    return word


def has_break(word: str) -> bool:
    return any(c in word for c in WORD_BREAKS)


def stored_form(word: str) -> str:
    """What the game keeps of a level word: marks, spaces and ZWNJs gone."""
    w = word.strip().upper()
    for m in MARKS:
        w = w.replace(m, "")
    w = without_breaks(w)
    return w.replace("\u0627\u064b", "\u0627")


def letter_count(word: str) -> int:
    return len(stored_form(word))


# Rows of objects for n words; never more than three in a row, so each label
# gets at least a third of the width (341 px > LABEL_W).
ROW_SPLITS = {1: [1], 2: [2], 3: [3], 4: [2, 2], 5: [2, 3], 6: [3, 3],
              7: [2, 3, 2], 8: [3, 2, 3], 9: [3, 3, 3]}
EMOJI_SIZE = {1: 290, 2: 200, 3: 132}
GAP = 10  # between the emoji's bottom and the label's top


def layout(items: list[Item], seed: int) -> None:
    """Give every item its emoji box and its label location (A, B)."""
    rng = random.Random(seed)
    rows = ROW_SPLITS[len(items)]
    band_h = PIC_H / len(rows)
    size = EMOJI_SIZE[len(rows)]
    block = size + GAP + LABEL_H
    k = 0
    for r, m in enumerate(rows):
        cell_w = PIC_W / m
        slack_x = max(0.0, (cell_w - max(LABEL_W, size) - 24) / 2)
        slack_y = min(60.0, max(0.0, (band_h - block - 8) / 2))
        top = r * band_h + (band_h - block) / 2
        for i in range(m):
            it = items[k]
            k += 1
            it.last_row = len(rows) > 1 and r == len(rows) - 1
            cx = (i + 0.5) * cell_w + rng.uniform(-slack_x, slack_x)
            y0 = top + rng.uniform(-slack_y, slack_y)
            # A little variety in size, never so much that a row looks uneven.
            s = int(size * rng.uniform(0.92, 1.0))
            it.size = s
            it.ex = int(round(cx - s / 2))
            it.ey = int(round(y0 + (size - s)))
            it.b = int(round(cx))
            it.a = int(round(it.ey + s + GAP + LABEL_H / 2))


def label_rect(it: Item) -> tuple[float, float, float, float]:
    return (it.b - it.lw / 2, it.a - it.lh / 2, it.b + it.lw / 2, it.a + it.lh / 2)


def levels_tool() -> str:
    """The glyphfall-levels binary: $GLYPHFALL_LEVELS, else a build in the tree."""
    if os.environ.get("GLYPHFALL_LEVELS"):
        return os.environ["GLYPHFALL_LEVELS"]
    for build in ("release", "test", "debug"):
        path = os.path.join(REPO, "build", build, "tools", "glyphfall-levels")
        if os.path.exists(path):
            return path
    found = shutil.which("glyphfall-levels")
    if not found:
        raise SystemExit("glyphfall-levels not found: build it, or set GLYPHFALL_LEVELS")
    return found


def measure_labels(words: list[str], lang: str) -> dict[str, tuple[float, float]]:
    """Each word's label box in picture pixels, measured by the game's own code
    and font (the larger of the answer and its letter hint; lang fa, ar or both)."""
    words = sorted(set(words))
    if not words:
        return {}
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ASAN_OPTIONS="detect_leaks=0")
    out = subprocess.run([levels_tool(), "label-box", "--lang", lang, *words],
                         check=True, capture_output=True, text=True, env=env).stdout.split("\n")
    boxes = {}
    for word, line in zip(words, out):
        w, h = line.split()
        boxes[word] = (float(w), float(h))
    return boxes


def box_distance(p, q) -> float:
    dx = max(q[0] - p[2], p[0] - q[2], 0)
    dy = max(q[1] - p[3], p[1] - q[3], 0)
    return (dx * dx + dy * dy) ** 0.5


def _fits(rect, placed, objects, own: int = -1) -> bool:
    if (rect[0] < LABEL_INSET or rect[1] < LABEL_INSET or
            rect[2] > PIC_W - LABEL_INSET or rect[3] > PIC_H - LABEL_INSET):
        return False
    grown = (rect[0] - LABEL_GAP, rect[1] - LABEL_GAP, rect[2] + LABEL_GAP, rect[3] + LABEL_GAP)
    if any(overlaps(grown, r) for r in placed) or any(overlaps(rect, r) for r in objects):
        return False
    if own >= 0:
        # Read as its own object's: nearer to it than to any other.
        d = box_distance(rect, objects[own])
        if any(box_distance(rect, o) < d for k, o in enumerate(objects) if k != own):
            return False
    return True


def _candidates(it: Item):
    """Label centres beside the object, best first: under it, over it, then at
    its sides, each also slid along the object's edge. In the bottom row of a
    picture with rows above it the sides come before "over": a label over a
    bottom object stands in the line of the row above's labels and reads as
    theirs."""
    cx, cy = it.ex + it.size / 2, it.ey + it.size / 2
    slide = [0]
    for k in range(1, 13):
        slide += [k * 12, -k * 12]
    # Closer in only where the usual gap leaves no room: Twemoji art keeps a
    # margin inside its square, so a label may touch the square's edge.
    def vertical(y):
        for dx in slide:
            # Still under (or over) the object, not beside a neighbour.
            if abs(dx) <= (it.size + it.lw) / 2 - 24:
                yield cx + dx, y

    def sides(gap):
        right = it.ex + it.size + gap + it.lw / 2
        left = it.ex - gap - it.lw / 2
        for x in (right, left):
            for dy in slide:
                if abs(dy) <= it.size / 2:
                    yield x, cy + dy

    for gap in (GAP, 2, -OBJECT_MARGIN * it.size):
        below = it.ey + it.size + gap + it.lh / 2
        above = it.ey - gap - it.lh / 2
        yield from vertical(below)
        if it.last_row:
            yield from sides(gap)
            yield from vertical(above)
        else:
            yield from vertical(above)
            yield from sides(gap)


def place_labels(items: list[Item], boxes: dict[str, tuple[float, float]], strict: bool = True) -> list[str]:
    """Put every label beside its object, inside the picture, clear of every
    object and of the other labels, and (strict) nearer to its own object than
    to any other. Returns the words that found no place."""
    for it in items:
        it.lw, it.lh = boxes[it.word]
    objects = []
    for it in items:
        x0, y0, x1, y1 = emoji_rect(it)
        m = OBJECT_MARGIN * it.size
        objects.append((x0 + m, y0 + m, x1 - m, y1 - m))
    placed: list[tuple[float, float, float, float]] = []
    failed = []
    for k, it in enumerate(items):
        for x, y in _candidates(it):
            it.a, it.b = int(round(y)), int(round(x))
            if _fits(label_rect(it), placed, objects, k if strict else -1):
                break
        else:
            failed.append(it.word)
            continue
        placed.append(label_rect(it))
    return failed


def label_distance(it: Item) -> float:
    """How far the label's box lies from its object's box (0 when they touch or overlap)."""
    l, t, r, b = label_rect(it)
    x0, y0, x1, y1 = emoji_rect(it)
    dx = max(x0 - r, l - x1, 0)
    dy = max(y0 - b, t - y1, 0)
    return (dx * dx + dy * dy) ** 0.5


def emoji_rect(it: Item) -> tuple[int, int, int, int]:
    return (it.ex, it.ey, it.ex + it.size, it.ey + it.size)


def overlaps(p, q) -> bool:
    return p[0] < q[2] and q[0] < p[2] and p[1] < q[3] and q[1] < p[3]


def layout_problems(items: list[Item]) -> list[str]:
    out = []
    for i, it in enumerate(items):
        lr = label_rect(it)
        if lr[0] < 0 or lr[1] < 0 or lr[2] > PIC_W or lr[3] > PIC_H:
            out.append(f"label of {it.word} leaves the picture {lr}")
        er = emoji_rect(it)
        if er[0] < 0 or er[1] < 0 or er[2] > PIC_W or er[3] > PIC_H:
            out.append(f"{it.word}'s object leaves the picture {er}")
        for j, other in enumerate(items):
            if j == i:
                continue
            if j > i and overlaps(lr, label_rect(other)):
                out.append(f"labels of {it.word} and {other.word} overlap")
            if overlaps(lr, emoji_rect(other)):
                out.append(f"label of {it.word} covers {other.word}'s object")
    return out


def level_lines(items: list[Item]) -> list[str]:
    return [f"{it.a}-{it.b}***{it.word}" for it in items]
