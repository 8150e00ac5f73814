#!/usr/bin/env python3
"""Order the words of each downloadable level so that its first boards keep large tiles.

    tools/content/order_boards.py [FIRST [LAST]]

The board generator lays the words out in the order of the words file, and that order decides
how tall the first board grows: for one level of six words, one order gives a nine-row board
(tiles of 85 units) for a quarter of the seeds, another for none. For each level whose first
boards in either language fall under MIN_TILE for some of SEEDS seeds, this tries other orders
(the same for both languages, since the objects' list is shared) and keeps the one that leaves
the fewest such boards, provided seeds 1-3 (the ones glyphfall-levels validate tries) all pass.
The words files (content/arpic/N.png, content/ar/arpic/N.png) and the objects' list are
rewritten in that order and levels/downloads/board_order.txt records it, so compose_levels.py
writes the same order again. The pictures are not touched.
"""

from __future__ import annotations

import os
import random
import subprocess
import sys
import tempfile

import levelkit as lk

MIN_TILE = 90
BAND_W, BAND_H = 984, 770   # the game's board band, canvas units
SEEDS = 30
TRIES = 60
DOWNLOADS = os.path.join(lk.REPO, "tools", "content", "levels", "downloads")
OBJECTS = os.path.join(DOWNLOADS, "objects.txt")
ORDER = os.path.join(DOWNLOADS, "board_order.txt")
FOLDERS = {"fa": os.path.join(lk.REPO, "content", "arpic"), "ar": os.path.join(lk.REPO, "content", "ar", "arpic")}


def read_lines(path: str) -> list[str]:
    with open(path, encoding="utf-8", newline="") as f:
        return [l for l in f.read().split("\r\n") if "***" in l]


def boards(corpus_lines: list[str], seed: int) -> list[bool]:
    """Whether each corpus line's board (seed, seed + 1, ...) has tiles under MIN_TILE."""
    corpus = os.path.join(tempfile.gettempdir(), f"glyphfall-order-{os.getpid()}.txt")
    with open(corpus, "w", encoding="utf-8") as f:
        f.write("".join(l + "\n" for l in corpus_lines))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0")
    out = subprocess.run([lk.levels_tool(), "board", "--corpus", corpus, "--seed", str(seed)],
                         check=True, capture_output=True, text=True, env=env).stdout.split("\n")
    small = []
    for line in out[:len(corpus_lines)]:
        p = line.split()
        small.append(not p or p[0] == "none" or min(BAND_W / int(p[1]), BAND_H / int(p[0])) < MIN_TILE)
    return small


def corpus_line(words: list[str]) -> str:
    longest = max(map(len, words))
    return f"{max(len(words), longest) + 2} {longest} " + " ".join(words)


def best_order_of(stored: dict[str, list[str]], candidates: list[list[int]]) -> tuple[list[int], int, bool]:
    """The candidate with the fewest small-tile boards over SEEDS seeds in both languages (any
    seeds do for that share) among those whose boards at seeds 1-3, which validate tries, pass."""
    counts = [0] * len(candidates)
    for words in stored.values():
        lines = [corpus_line([words[i] for i in order]) for order in candidates for _ in range(SEEDS)]
        small = boards(lines, 1000)
        for c in range(len(candidates)):
            counts[c] += sum(small[c * SEEDS:(c + 1) * SEEDS])
    for c in sorted(range(len(candidates)), key=lambda c: (counts[c], c)):
        ok = all(not any(boards([corpus_line([words[i] for i in candidates[c]])] * 3, 1))
                 for words in stored.values())
        if ok:
            return candidates[c], counts[c], True
    return candidates[0], counts[0], False


def main(argv: list[str]) -> None:
    lo = int(argv[1]) if len(argv) > 1 else 21
    hi = int(argv[2]) if len(argv) > 2 else 10 ** 6
    objects: dict[int, list[list[str]]] = {}
    with open(OBJECTS, encoding="utf-8") as f:
        header = [l for l in f if l.startswith("#")]
    with open(OBJECTS, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                objects.setdefault(int(line.split()[0]), []).append(line.split())
    orders: dict[int, list[int]] = {}
    if os.path.exists(ORDER):
        with open(ORDER, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    p = [int(v) for v in line.split()]
                    orders[p[0]] = p[1:]
    changed = 0
    for n in sorted(objects):
        if not lo <= n <= hi:
            continue
        lines = {lang: read_lines(os.path.join(folder, f"{n}.png")) for lang, folder in FOLDERS.items()}
        stored = {lang: [lk.stored_form(l.split("***")[1]) for l in ls] for lang, ls in lines.items()}
        k = len(stored["fa"])
        identity = list(range(k))
        if not any(any(boards([corpus_line(words)] * 3, 1)) for words in stored.values()) and \
                not any(any(boards([corpus_line(words)] * SEEDS, 1000)) for words in stored.values()):
            continue
        rng = random.Random(n)
        candidates = [identity]
        for _ in range(TRIES):
            order = identity[:]
            rng.shuffle(order)
            candidates.append(order)
        best_order, best, best_ok = best_order_of(stored, candidates)
        if best_order == identity:
            print(f"{n}: kept ({best} of {2 * SEEDS} boards under {MIN_TILE})", file=sys.stderr)
            continue
        for lang, folder in FOLDERS.items():
            with open(os.path.join(folder, f"{n}.png"), "wb") as f:
                f.write("".join(lines[lang][i] + "\r\n" for i in best_order).encode("utf-8"))
        objects[n] = [[str(n), str(j)] + objects[n][i][2:] for j, i in enumerate(best_order)]
        before = orders.get(n, identity)
        orders[n] = [before[i] for i in best_order]
        changed += 1
        print(f"{n}: order {' '.join(map(str, best_order))}, {best} of {2 * SEEDS} boards under {MIN_TILE}"
              f"{'' if best_ok else ', seeds 1-3 not all passing'}")
    with open(OBJECTS, "w", encoding="utf-8") as f:
        f.write("".join(header))
        for n in sorted(objects):
            f.write("".join(" ".join(p) + "\n" for p in objects[n]))
    with open(ORDER, "w", encoding="utf-8") as f:
        f.write("# level, then the description's word indices in the order the words files list them\n")
        for n in sorted(orders):
            f.write(f"{n} {' '.join(map(str, orders[n]))}\n")
    print(f"{changed} levels reordered")


if __name__ == "__main__":
    main(sys.argv)
