#!/usr/bin/env python3
"""Write level descriptions for the downloadable levels (21..120).

Both languages download the same levels, so every word here is written the
same way and means the same picturable thing in Persian and in Arabic.
Rules for the list:
  * no Persian-only letters (پ چ ژ گ) and no ة, ی or ک;
  * ي and ك only where the word is the same in both languages, and then in
    their Arabic form: a lone ی on a tile reads as alef maqsura to an Arabic
    player, while a Persian player reads ي and ك without trouble (the word
    lists accept both forms anyway);
  * hamza-free spellings where Persian and Arabic differ in hamza.

The plan only writes files that do not exist yet (use --force to redo all),
so hand edits to a description survive.

    tools/content/plan_shared_levels.py [--force]
"""

from __future__ import annotations

import os
import random
import sys

import levelkit as lk

# word, Twemoji stem
VOCAB = [
    # 3 letters
    ("قلم", "270f"), ("قفل", "1f512"), ("شمع", "1f56f"), ("عصا", "1f9af"),
    ("طبل", "1f941"), ("بوق", "1f4ef"), ("نرد", "1f3b2"), ("شال", "1f9e3"),
    ("تاج", "1f451"), ("تخت", "1f6cf"), ("سطل", "1faa3"), ("قلب", "2764"),
    ("عسل", "1f36f"), ("موز", "1f34c"), ("توت", "1fad0"), ("نخل", "1f334"),
    ("صدف", "1f41a"), ("قمر", "1f315"), ("شمس", "2600"), ("بحر", "1f30a"),
    ("برق", "26a1"), ("رعد", "26c8"), ("بوم", "1f989"), ("برج", "1f5fc"),
    ("قصر", "1f3f0"), ("طفل", "1f476"), ("فيل", "1f418"), ("كيك", "1f370"),
    ("ورق", "1f4c4"), ("قرص", "1f48a"), ("شبح", "1f47b"), ("غول", "1f479"),
    ("زحل", "1fa90"),
    # 4 letters
    ("صندل", "1fa74"), ("خاتم", "1f48d"), ("خنجر", "1f5e1"), ("فلفل", "1f336"),
    ("سحاب", "2601"), ("سنبل", "1fabb"), ("عقرب", "1f982"), ("خفاش", "1f987"),
    ("غزال", "1f98c"), ("عقاب", "1f985"), ("بلبل", "1f426"), ("عروس", "1f470"),
    ("حمام", "1f6c1"), ("مسجد", "1f54c"), ("دفتر", "1f4d3"), ("مترو", "1f687"),
    ("قطار", "1f686"), ("زورق", "26f5"), ("شربت", "1f379"), ("ساحل", "1f3d6"),
    ("شهاب", "2604"), ("هلال", "1f319"), ("لاما", "1f999"), ("كتاب", "1f4d6"),
    ("خيار", "1f952"), ("كيوي", "1f95d"), ("كباب", "1f362"), ("سوشي", "1f363"),
    ("ماوس", "1f5b1"), ("يويو", "1fa80"), ("بوكس", "1f94a"), ("دارت", "1f3af"),
    ("ماسك", "1f637"), ("طبيب", "1f9d1-200d-2695-fe0f"),
    ("معلم", "1f9d1-200d-1f3eb"), ("فلاح", "1f9d1-200d-1f33e"),
    ("نقاش", "1f9d1-200d-1f3a8"), ("طباخ", "1f9d1-200d-1f373"),
    ("ساحر", "1f9d9"), ("صياد", "1f3a3"), ("مثلث", "1f53a"), ("مربع", "1f7e5"),
    ("فلوت", "1fa88"), ("وافل", "1f9c7"), ("فيلم", "1f39e"), ("كاري", "1f35b"),
    # 5 letters
    ("نعناع", "1f33f"), ("زنبور", "1f41d"), ("تمساح", "1f40a"), ("حلزون", "1f40c"),
    ("طاووس", "1f99a"), ("سنجاب", "1f43f"), ("مرجان", "1fab8"), ("ناقوس", "1f514"),
    ("فانوس", "1f3ee"), ("صندوق", "1f4e6"), ("شطرنج", "265f"), ("صابون", "1f9fc"),
    ("فنجان", "2615"), ("موتور", "1f3cd"), ("طوفان", "1f32a"), ("اسفنج", "1f9fd"),
    ("دلفين", "1f42c"), ("كوالا", "1f428"), ("مسواك", "1faa5"), ("زيتون", "1fad2"),
    ("فلافل", "1f9c6"), ("دونات", "1f369"), ("راديو", "1f4fb"), ("تاكسي", "1f695"),
    ("صنوبر", "1f332"), ("ريحان", "1f331"), ("زنبيل", "1f9fa"), ("نارنج", "1f34a"),
    ("لوبيا", "1fad8"), ("سينما", "1f3a6"), ("مهندس", "1f477"), ("سلطان", "1f934"),
    ("بامبو", "1f38b"), ("قنديل", "1fa94"),
    # 6 and 7 letters
    ("شمعدان", "1f56f"), ("عنكبوت", "1f577"), ("كاكتوس", "1f335"), ("نيلوفر", "1fab7"),
    ("موبايل", "1f4f1"), ("كيبورد", "2328"), ("زنجبيل", "1fada"), ("بروكلي", "1f966"),
    ("شاورما", "1f959"), ("قوس قزح", "1f308"), ("كاميون", "1f69a"), ("ياسمين", "1f33c"),
    ("تراكتور", "1f69c"), ("آيس كريم", "1f366"), ("كرواسان", "1f950"),
    ("ترمومتر", "1f321"), ("مانيتور", "1f5a5"),
]

FIRST, LAST = 21, 120
WORDS_PER_LEVEL = 7   # 7 words of up to 7 letters: a 9-row board, as at level 20


def target_letters(n: int) -> int:
    """Total letters of a level, growing slowly from level 21 to the last.

    Level 20 has 7 words on a 9-row board; these keep that board size and
    grow by longer words. The ceiling is what the shared word list can give
    without showing the same five-letter words in every level."""
    return 32 + (5 * (n - FIRST)) // (LAST - FIRST + 1)        # 32..36


def plan() -> dict[int, list[tuple[str, str]]]:
    rng = random.Random(20240521)
    by_len: dict[str, list[tuple[str, str]]] = {"short": [], "3": [], "4": [], "5": [], "long": []}
    for w, e in VOCAB:
        n = lk.letter_count(w)
        by_len["long" if n >= 6 else str(n)].append((w, e))
    last_used: dict[str, int] = {}

    def pick(pool, n, taken_words, taken_emoji):
        # Least recently used first, ties broken at random, so repeats are
        # spread as far apart as the list allows.
        cands = [c for c in pool if c[0] not in taken_words and c[1] not in taken_emoji]
        rng.shuffle(cands)
        cands.sort(key=lambda c: last_used.get(c[0], -1000))
        choice = cands[0]
        last_used[choice[0]] = n
        return choice

    levels = {}
    for n in range(FIRST, LAST + 1):
        total = target_letters(n)
        n_long = 1 if n < 80 else 2
        words: list[tuple[str, str]] = []
        tw, te = set(), set()
        for _ in range(n_long):
            c = pick(by_len["long"], n, tw, te)
            words.append(c); tw.add(c[0]); te.add(c[1])
        rest = total - sum(lk.letter_count(w) for w, _ in words)
        k = WORDS_PER_LEVEL - n_long
        rest = max(3 * k, min(5 * k, rest))
        # Lengths 3..5 that add up to `rest`, spread unevenly for variety.
        lens = rng.choices([3, 4, 5], weights=[1.0, 1.4, 1.0], k=k)
        diff = rest - sum(lens)
        idx = list(range(k))
        while diff != 0:
            i = rng.choice(idx)
            if diff > 0 and lens[i] < 5:
                lens[i] += 1; diff -= 1
            elif diff < 0 and lens[i] > 3:
                lens[i] -= 1; diff += 1
        for L in lens:
            c = pick(by_len[str(L)], n, tw, te)
            words.append(c); tw.add(c[0]); te.add(c[1])
        rng.shuffle(words)
        levels[n] = words
    return levels


def main() -> None:
    force = "--force" in sys.argv
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels", "shared")
    os.makedirs(out, exist_ok=True)
    for n, words in plan().items():
        path = os.path.join(out, f"{n}.txt")
        if os.path.exists(path) and not force:
            continue
        with open(path, "w", encoding="utf-8") as f:
            f.write("# downloadable level: read by Persian and Arabic players alike\n")
            for w, e in words:
                f.write(f"{e} {w}\n")


if __name__ == "__main__":
    main()
