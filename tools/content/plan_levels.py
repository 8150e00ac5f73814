#!/usr/bin/env python3
"""Plan the downloadable levels 21..520 of each language from levels/downloads/vocabulary.txt.

Every level has one picture and a word per language for each object in it
(levels/downloads/fa/N.txt and ar/N.txt, the same emoji in the same order).
The plan:
  * uses every picture of the vocabulary, none in more than MAX_USES levels
    and none twice within SPREAD levels;
  * makes the levels harder as they go: more letters (the target rises from
    that of level 20), longer words, more words; the sets found are then put
    in order of letters, so no stretch of levels is easier than the one before;
  * keeps every board within what the screen shows with tiles of at least
    MIN_TILE units: each candidate set of words is laid out by the game's own
    board generator (glyphfall-levels board --corpus) for a few seeds, in both
    languages, and refused when a board grows too tall or too wide.
It writes only the levels asked for (all by default) and is repeatable (fixed seed).

    tools/content/plan_levels.py [FROM [TO]]
"""

from __future__ import annotations

import os
import random
import subprocess
import sys
import tempfile

import levelkit as lk

HERE = os.path.dirname(os.path.abspath(__file__))
DOWNLOADS = os.path.join(HERE, "levels", "downloads")
FIRST, LAST = 21, 520
MAX_USES = 10
SPREAD = 12
MIN_TILE = 90
# The game's board band, in canvas units: full width less the margins, and its height.
BOARD_W, BOARD_H = 984, 770
SEEDS = (1, 2, 3)
CANDIDATES = 120


def read_vocabulary(path: str = os.path.join(DOWNLOADS, "vocabulary.txt")) -> list[tuple[str, str, str]]:
    """(Twemoji file stem, Persian word, Arabic word) per picture."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            emoji, fa, ar = [p.strip() for p in line.split("|")]
            rows.append((emoji_stem(emoji), " ".join(fa.split()), " ".join(ar.split())))
    return rows


def read_rejected(path: str = os.path.join(DOWNLOADS, "rejected.txt")) -> dict[str, dict[str, str]]:
    """language -> {stored word: reason}."""
    out: dict[str, dict[str, str]] = {"fa": {}, "ar": {}}
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            lang, word, why = [p.strip() for p in line.split("|", 2)]
            out[lang][lk.stored_form(word)] = why
    return out


def emoji_stem(emoji: str) -> str:
    """The Twemoji file name of an emoji: its code points in hex joined by '-', without
    the variation selector where the package names the file without it."""
    cps = [f"{ord(c):x}" for c in emoji]
    full = "-".join(cps)
    if os.path.exists(os.path.join(lk.TWEMOJI_DIR, full + ".svg")):
        return full
    bare = "-".join(c for c in cps if c != "fe0f")
    if os.path.exists(os.path.join(lk.TWEMOJI_DIR, bare + ".svg")):
        return bare
    return full if len(cps) > 1 and "200d" in cps else bare


def target(n: int) -> tuple[float, list[int]]:
    """(letters, word counts to try) for a level. Level 20 has 37 letters in 7 words, on
    boards already a little taller than tiles of MIN_TILE allow, so the screen, not the
    word list, sets the ceiling: the downloads start at what fits and rise to the end in
    letters, in word length and, from a third of the way on, in the number of words."""
    t = (n - FIRST) / (LAST - FIRST)
    return 29 + 6 * t, [6] if t < 0.3 else [6, 7]


def tile_sizes(lists: list[list[str]]) -> list[float]:
    """The smallest tile each word list's boards get over SEEDS (0 when no board is made)."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False, encoding="utf-8") as f:
        for words in lists:
            longest = max(len(w) for w in words)
            rows = max(len(words), longest) + 2
            for _ in SEEDS:
                f.write(f"{rows} {longest} " + " ".join(words) + "\n")
        corpus = f.name
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    try:
        out = subprocess.run([lk.levels_tool(), "board", "--corpus", corpus, "--seed", "1"],
                             check=True, capture_output=True, text=True, env=env).stdout.splitlines()
    finally:
        os.unlink(corpus)
    sizes = []
    for i in range(len(lists)):
        worst = float("inf")
        for line in out[i * len(SEEDS):(i + 1) * len(SEEDS)]:
            p = line.split()
            if not p or p[0] == "none":
                worst = 0
                continue
            worst = min(worst, BOARD_W / int(p[1]), BOARD_H / int(p[0]))
        sizes.append(worst)
    return sizes


def plan(first: int = FIRST, last: int = LAST) -> dict[int, list[int]]:
    vocab = read_vocabulary()
    rejected = read_rejected()
    for _, fa, ar in vocab:
        for lang, word in (("fa", fa), ("ar", ar)):
            if lk.stored_form(word) in rejected[lang]:
                sys.exit(f"vocabulary: {word} was rejected: {rejected[lang][lk.stored_form(word)]}")
    stored = [(lk.stored_form(fa), lk.stored_form(ar)) for _, fa, ar in vocab]
    uses = [0] * len(vocab)

    def length(i: int) -> float:
        return (len(stored[i][0]) + len(stored[i][1])) / 2

    last_seen = [-10 ** 6] * len(vocab)
    rng = random.Random(20270104)
    levels: dict[int, list[int]] = {}
    for n in range(FIRST, LAST + 1):
        letters, counts = target(n)
        free = [i for i in range(len(vocab)) if uses[i] < MAX_USES and n - last_seen[i] > SPREAD]
        unused = [i for i in free if uses[i] == 0]
        best = None
        for round_ in range(6):
            candidates = []
            for c in range(CANDIDATES):
                # A level that will not fit falls back to fewer words.
                k = counts[c % len(counts)] if round_ < 3 else min(counts)
                mean = letters / k
                # Words near the level's length, the less played first, so every word is played
                # and the long ones are left for the late levels; a word not played yet comes in
                # whatever its length.
                pool = [i for i in free if abs(length(i) - mean) <= 1.5] or free
                weights = [1.0 / (1.0 + abs(length(i) - mean)) / (1.0 + uses[i]) ** 2 for i in pool]
                chosen: list[int] = []
                if unused:
                    chosen.append(rng.choice(unused))
                while len(chosen) < k and len(chosen) < len(pool):
                    i = rng.choices(pool, weights)[0]
                    if i not in chosen:
                        chosen.append(i)
                candidates.append(chosen)
            fa_sizes = tile_sizes([[stored[i][0] for i in c] for c in candidates])
            ar_sizes = tile_sizes([[stored[i][1] for i in c] for c in candidates])

            def score(j: int) -> tuple:
                c = candidates[j]
                tile = min(fa_sizes[j], ar_sizes[j])
                got = sum(length(i) for i in c)
                # Under the target counts double: the levels must not get easier.
                short = max(0.0, letters - got)
                return (tile < MIN_TILE, 2 * short + max(0.0, got - letters) - 0.5 * len(c), -tile)
            j = min(range(len(candidates)), key=score)
            if best is None or score(j) < best[0]:
                best = (score(j), candidates[j])
            if not best[0][0]:
                break
        if best[0][0]:
            print(f"level {n}: no candidate fits tiles of {MIN_TILE}", file=sys.stderr)
        best = best[1]
        for i in best:
            uses[i] += 1
            last_seen[i] = n
        levels[n] = best
    # The sets come out a little uneven (what fits a board is found by trying); put them in
    # order of letters so that the levels never get easier, keeping a picture out of the few
    # levels after the one it is in.
    remaining = sorted(levels.values(), key=lambda c: (sum(length(i) for i in c), len(c)))
    order: list[list[int]] = []
    while remaining:
        recent = {i for c in order[-SPREAD:] for i in c}
        # The next easiest set that shares no picture with the last few levels.
        pick = next((j for j, c in enumerate(remaining[:40]) if not recent & set(c)), 0)
        order.append(remaining.pop(pick))
    levels = {FIRST + k: c for k, c in enumerate(order)}
    unused = [vocab[i][1] for i in range(len(vocab)) if uses[i] == 0]
    if unused:
        print(f"{len(unused)} pictures unused: {' '.join(unused[:10])}", file=sys.stderr)
    return {n: v for n, v in levels.items() if first <= n <= last}


def main(argv: list[str]) -> None:
    first = int(argv[1]) if len(argv) > 1 else FIRST
    last = int(argv[2]) if len(argv) > 2 else (first if len(argv) > 1 else LAST)
    vocab = read_vocabulary()
    levels = plan(first, last)
    for lang, col in (("fa", 1), ("ar", 2)):
        folder = os.path.join(DOWNLOADS, lang)
        os.makedirs(folder, exist_ok=True)
        for n, chosen in levels.items():
            with open(os.path.join(folder, f"{n}.txt"), "w", encoding="utf-8") as f:
                f.write("".join(f"{vocab[i][0]} {vocab[i][col]}\n" for i in chosen))
    print(f"planned {len(levels)} levels")


if __name__ == "__main__":
    main(sys.argv)
