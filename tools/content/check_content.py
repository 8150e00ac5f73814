#!/usr/bin/env python3
"""Check the shipped content the way the game will read it.

Reads assets/levels/{fa,ar}/N.txt, content/arorvalen.json and the
downloadable levels of each language (content/arpic/N.png for Persian,
content/ar/arpic/N.png for Arabic) with the game's own rules (separator
"***", LF or CR line splitting, mark removal, storage without spaces and
ZWNJs) and checks
what the rules cannot: picture sizes, label room (measured by
glyphfall-levels with the game's font) and each label's distance from its
object (levels/downloads/objects.txt), letters of the right language (an
Arabic word keeps Persian letters only as a listed loan), word lengths,
that every level word is in its language's extra-word list, that no word a
native reader rejected (levels/downloads/rejected.txt) is back, how often a
word returns, how many different words there are, and that the levels get
no easier from block to block. Exit status 1 on any problem.
"""

from __future__ import annotations

import os
import struct
import sys
from collections import Counter

import levelkit as lk
import plan_levels

REPO = lk.REPO
PERSIAN_ONLY = set("پچژگکی")
ARABIC_ONLY = set("كيةى")
MARK_RANGE = set(chr(c) for c in range(0x064B, 0x0653))

problems: list[str] = []

DOWNLOADS = os.path.join(REPO, "tools", "content", "levels", "downloads")
# What the downloadable levels must hold, per language.
MIN_LEVELS = 500          # 21..520
MIN_DISTINCT = 400
MAX_REUSE = 10
RAMP_BLOCK = 100
MAX_LABEL_DISTANCE = 24
MAX_LETTERS = 9


def content_folder(lang: str) -> str:
    return os.path.join(REPO, "content", "arpic") if lang == "fa" else os.path.join(REPO, "content", "ar", "arpic")


def read_loans() -> set[str]:
    path = os.path.join(DOWNLOADS, "loans_ar.txt")
    out = set()
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            out = {lk.stored_form(l.strip()) for l in f if l.strip() and not l.startswith("#")}
    return out


def fail(msg: str) -> None:
    problems.append(msg)


def read_bytes(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def split_pieces(line: str) -> list[str]:
    return [p for p in line.split("***") if p != ""]


def read_level_file(path: str):
    """Built-in level file, read as the level data reader does."""
    raw = read_bytes(path)
    text = raw.decode("utf-8")
    if raw.startswith(b"\xef\xbb\xbf"):
        fail(f"{path}: starts with a byte order mark")
    if "\r" in text:
        fail(f"{path}: built-in files use LF line ends")
    words, locs, spaced = [], [], {}
    for piece in text.split("\n"):
        if piece == "":
            continue
        line = piece.replace("\r", "").strip()
        parts = split_pieces(line)
        if len(parts) < 2:
            fail(f"{path}: malformed line {piece!r}")
            break
        word, loc = parts[1].strip().upper(), parts[0].strip()
        if len(parts) > 2:
            fail(f"{path}: extra '***' in {piece!r}")
        if word in words:
            fail(f"{path}: duplicate {word}")
            continue
        for m in lk.MARKS:
            word = word.replace(m, "")
        words.append(word)
        locs.append(loc)
        if lk.has_break(word):
            key = lk.without_breaks(word)
            if key in spaced:
                fail(f"{path}: two words written apart share {key}")
            spaced[key] = word
    stored = [lk.without_breaks(w).replace("\u0627\u064b", "\u0627") for w in words]
    return stored, locs, spaced, words


def read_words_file(path: str):
    """Downloaded words file (N.png), read as the catalogue does."""
    raw = read_bytes(path)
    text = raw.decode("utf-8")
    body = text.replace("\r\n", "")
    if "\r" in body or "\n" in body or not text.endswith("\r\n"):
        fail(f"{path}: every line must end in CR LF")
    words, locs, spaced = [], [], {}
    for piece in text.split("\r"):
        if piece.strip() == "":
            continue
        parts = split_pieces(piece)
        if len(parts) < 2:
            fail(f"{path}: malformed line {piece!r}")
            break
        loc, word = parts[0].strip(), parts[1].strip()
        word = "".join(ch for ch in word if ch not in MARK_RANGE)
        if word in words:
            fail(f"{path}: duplicate {word}")
            continue
        if lk.has_break(word):
            spaced.setdefault(lk.without_breaks(word), word)
        words.append(word)
        locs.append(loc)
    stored = [lk.without_breaks(w).replace("\u0627\u064b", "\u0627") for w in words]
    return stored, locs, spaced, words


def jpeg_size(path: str) -> tuple[int, int]:
    data = read_bytes(path)
    if data[:2] != b"\xff\xd8":
        fail(f"{path}: not a JPEG")
        return 0, 0
    i = 2
    while i < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h
        seg = struct.unpack(">H", data[i + 2:i + 4])[0]
        i += 2 + seg
    return 0, 0


def word_problems(word: str, lang: str, rejected: dict[str, dict[str, str]], loans: set[str],
                  max_letters: int = 7) -> list[str]:
    """What is wrong with one stored level word in a language (nothing: [])."""
    out = []
    if not 3 <= len(word) <= max_letters:
        out.append(f"{word} has {len(word)} letters")
    letters = set(word)
    if lang == "fa" and letters & ARABIC_ONLY:
        out.append(f"{word} uses Arabic-only letters")
    if lang == "ar" and letters & PERSIAN_ONLY and word not in loans:
        out.append(f"{word} uses Persian-only letters and is not a listed loan")
    why = rejected.get(lang, {}).get(word)
    if why:
        out.append(f"{word} was rejected by a native reader: {why}")
    return out


def zwnj_problems(written: str, lang: str) -> list[str]:
    """A ZWNJ parts two Persian letters of one word; anywhere else it is a typing slip."""
    if lk.ZWNJ not in written:
        return []
    if lang != "fa":
        return [f"{written} holds a ZWNJ, which Arabic does not write"]
    for i, c in enumerate(written):
        if c == lk.ZWNJ and not (0 < i < len(written) - 1 and written[i - 1].isalpha() and written[i + 1].isalpha()):
            return [f"{written} holds a ZWNJ that parts no two letters"]
    return []


def check_level(path: str, jpg: str, lang: str, stored, locs, written, extra: set[str],
                rejected=None, loans=frozenset(), max_letters: int = 7, objects=None) -> None:
    if len(stored) != len(locs) or not stored:
        fail(f"{path}: no words")
        return
    w, h = jpeg_size(jpg)
    if w != lk.PIC_W:
        fail(f"{jpg}: picture is {w} wide")
    items = []
    for word, loc, wr in zip(stored, locs, written):
        pieces = loc.split("-")
        if len(pieces) != 2 or not all(p.isdigit() for p in pieces):
            fail(f"{path}: location {loc!r}")
            continue
        a, b = int(pieces[0]), int(pieces[1])
        items.append(lk.Item(emoji="", word=wr, a=a, b=b))
        for p in word_problems(word, lang, rejected or {}, loans, max_letters):
            fail(f"{path}: {p}")
        for p in zwnj_problems(wr, lang):
            fail(f"{path}: {p}")
        if word not in extra:
            fail(f"{path}: {word} missing from the word list")
    # Label boxes as the game measures them (glyphfall-levels validate checks the same).
    boxes = lk.measure_labels([it.word for it in items], lang)
    for it in items:
        it.lw, it.lh = boxes[it.word]
    if objects is not None:
        if len(objects) != len(items):
            fail(f"{path}: {len(objects)} objects listed for {len(items)} words")
        else:
            for it, (x0, y0, x1, y1) in zip(items, objects):
                it.ex, it.ey, it.size = x0, y0, x1 - x0
            for i, it in enumerate(items):
                own = lk.label_distance(it)
                if own > MAX_LABEL_DISTANCE:
                    fail(f"{path}: the label of {it.word} is {own:.0f} px from its object")
                for j, other in enumerate(items):
                    if j != i:
                        probe = lk.Item(emoji="", word=it.word, a=it.a, b=it.b, lw=it.lw, lh=it.lh,
                                        size=other.size, ex=other.ex, ey=other.ey)
                        if lk.label_distance(probe) < own:
                            fail(f"{path}: the label of {it.word} is nearer to {other.word}'s object")
    for i, it in enumerate(items):
        l, t, r, btm = lk.label_rect(it)
        m = lk.LABEL_INSET
        if l < m or t < m or r > w - m or btm > h - m:
            fail(f"{path}: label of {it.word} leaves the {w}x{h} picture")
        for other in items[i + 1:]:
            if lk.overlaps(lk.label_rect(it), lk.label_rect(other)):
                fail(f"{path}: labels of {it.word} and {other.word} overlap")


def load_list(path: str) -> set[str]:
    out = set()
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            w = line.replace("\r", "").replace("\u064b", "").strip()
            if w:
                out.add(w)
    return out


def main() -> int:
    lists = {l: load_list(os.path.join(REPO, "tools", "content", "words", f"{l}.txt")) for l in ("fa", "ar")}
    spaced_seen = {"fa": 0, "ar": 0, "shared": 0}
    for lang in ("fa", "ar"):
        for n in range(1, 21):
            base = os.path.join(REPO, "assets", "levels", lang, str(n))
            if not os.path.exists(base + ".txt") or not os.path.exists(base + ".jpg"):
                fail(f"{base}: level file or picture missing")
                continue
            stored, locs, spaced, written = read_level_file(base + ".txt")
            spaced_seen[lang] += len(spaced)
            check_level(base + ".txt", base + ".jpg", lang, stored, locs, written, lists[lang])
    body = read_bytes(os.path.join(REPO, "content", "arorvalen.json")).decode("utf-8")
    try:
        count = int(body[1:-1].split(":")[1].strip())
    except (IndexError, ValueError):
        fail("arorvalen.json: no count by the host's rule")
        count = 0
    if count < 20 + MIN_LEVELS:
        fail(f"arorvalen.json: {count} levels, fewer than {20 + MIN_LEVELS}")
    rejected = plan_levels.read_rejected()
    loans = read_loans()
    objects: dict[int, list[tuple[int, int, int, int]]] = {}
    objects_path = os.path.join(DOWNLOADS, "objects.txt")
    if os.path.exists(objects_path):
        with open(objects_path, encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    n, _, _, x0, y0, x1, y1 = (int(v) for v in line.split())
                    # The drawing, without the transparent margin a label may stand in.
                    m = round(lk.OBJECT_MARGIN * (x1 - x0))
                    objects.setdefault(n, []).append((x0 + m, y0 + m, x1 - m, y1 - m))
    else:
        fail(f"{objects_path}: missing; labels' distances not checked")
    del spaced_seen["shared"]
    for lang in ("fa", "ar"):
        uses: Counter[str] = Counter()
        letters = []
        for n in range(21, count + 1):
            base = os.path.join(content_folder(lang), str(n))
            if not os.path.exists(base + ".png") or not os.path.exists(base + ".jpg"):
                fail(f"{base}: words file or picture missing")
                continue
            stored, locs, spaced, written = read_words_file(base + ".png")
            spaced_seen[lang] += len(spaced)
            check_level(base + ".png", base + ".jpg", lang, stored, locs, written, lists[lang], rejected, loans,
                        MAX_LETTERS, objects.get(n) if objects else None)
            uses.update(set(stored))
            letters.append(sum(len(w) for w in stored))
        for word, k in uses.items():
            if k > MAX_REUSE:
                fail(f"{lang}: {word} is in {k} levels, more than {MAX_REUSE}")
        if len(uses) < MIN_DISTINCT:
            fail(f"{lang}: {len(uses)} different words in the downloadable levels, fewer than {MIN_DISTINCT}")
        means = [sum(letters[i:i + RAMP_BLOCK]) / RAMP_BLOCK for i in range(0, len(letters) - RAMP_BLOCK + 1, RAMP_BLOCK)]
        for i in range(1, len(means)):
            if means[i] < means[i - 1]:
                fail(f"{lang}: levels {21 + i * RAMP_BLOCK} on have {means[i]:.1f} letters a level, "
                     f"fewer than the {means[i - 1]:.1f} before them")
        print(f"{lang}: {len(uses)} different words, at most {max(uses.values(), default=0)} levels each; "
              f"letters a level by {RAMP_BLOCK}: {' '.join(f'{m:.1f}' for m in means)}")
    for lang, k in spaced_seen.items():
        if k == 0:
            fail(f"{lang}: no word with a space")
    for lang, words in lists.items():
        bad = [w for w in words if " " in w or "\u200c" in w or not 2 <= len(w) <= 9]
        if bad:
            fail(f"{lang}.txt: {len(bad)} words that no board can hold, e.g. {bad[:3]}")
    for p in problems:
        print(p)
    print(f"count {count}; spaced words {spaced_seen}; {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
