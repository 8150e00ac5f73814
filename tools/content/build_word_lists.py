#!/usr/bin/env python3
"""Build the extra-word source lists tools/content/words/fa.txt and ar.txt.

Sources are Debian's spelling dictionaries:
  myspell-fa   /usr/share/hunspell/fa_IR.dic  (a plain word list)
  hunspell-ar  /usr/share/hunspell/ar.dic + ar.aff  (stems with affix flags)

Every word is reduced to what a board can show: harakat, superscript alef
and tatweel removed; a ZWNJ dropped (خانه‌ها is spelt خانهها on a board);
words with spaces or letters outside the Arabic script are dropped; 3..9
letters kept (two-letter "words" were mostly fragments).

Quality: of the Persian list's ZWNJ forms only plurals, comparatives and
verbs with می/نمی are kept (not possessives stacked on plurals, which
the generated list is full of); words/added_LANG.txt adds common forms the
sources miss. Offensive words: words/blocklist_LANG.txt (its header names
its source) is dropped from the finished list, with the article and the
number endings in Arabic, in both letter forms. Since the downloadable levels are
shared by both languages and are written with ي and ك, each list also holds
every word with the other language's ي/ی and ك/ک, so no word is refused
for the way one letter is written. The words of the levels themselves are
added too.

The game ships them as compact dictionaries, made from these lists by the
content tool (after a build):

    tools/content/build_word_lists.py
    build/release/tools/glyphfall-words build tools/content/words/fa.txt assets/words/fa.dawg
    build/release/tools/glyphfall-words build tools/content/words/ar.txt assets/words/ar.dawg
"""

from __future__ import annotations

import glob
import os
import re
import sys

import levelkit as lk

FA_DIC = "/usr/share/hunspell/fa_IR.dic"
AR_DIC = "/usr/share/hunspell/ar.dic"
AR_AFF = "/usr/share/hunspell/ar.aff"

DROP = set(chr(c) for c in range(0x064B, 0x0653)) | {"\u0670", "\u0640"}
# Letters a tile can hold: the Arabic block's letters plus the Persian ones.
LETTER = re.compile(r"^[\u0621-\u063A\u0641-\u064A\u067E\u0686\u0698\u06A9\u06AF\u06CC]+$")

# Of ar.aff's suffixes only the endings of gender and number: the attached
# pronouns would add millions of forms that no one plays on a small board.
# The duals (ان، تان، تين) are left out: ar.aff allows them on nearly every stem, verbs and
# adjectives included, and most of what they make (يتحاجينان، انفتاقان) no one writes.
NUMBER_GENDER = {"", "ة", "ات", "ين", "ون", "ا", "اء"}

MIN_LEN = 3
ZWNJ = "\u200c"
# Endings after a ZWNJ kept: the plural (with its indefinite or ezafe) and the comparative. The
# list also glues copulas and the indefinite on with a ZWNJ (دلهره‌ای، حصبه‌ام) to nearly every
# word, and possessives to plurals (هایت، هایشان); those are left out.
ZWNJ_ENDINGS = {"ها", "های", "هایی", "تر", "ترین"}
ZWNJ_PREFIXES = {"می", "نمی"}

TO_AR = str.maketrans({"\u06CC": "\u064A", "\u06A9": "\u0643"})
TO_FA = str.maketrans({"\u064A": "\u06CC", "\u0643": "\u06A9"})


def clean(word: str) -> str | None:
    w = "".join(ch for ch in word.strip() if ch not in DROP)
    # A ZWNJ form is kept (without it) only where the caller chose to; stored_form would drop it.
    w = lk.stored_form(w) if not lk.has_break(w) else None
    if not w or not LETTER.match(w) or not MIN_LEN <= len(w) <= 9:
        return None
    return w


def persian_words() -> set[str]:
    out = raw_persian_words()
    return {w for w in out if persian_form_kept(w, out)}


def raw_persian_words() -> set[str]:
    out = set()
    with open(FA_DIC, encoding="utf-8") as f:
        next(f)  # entry count
        for line in f:
            w = line.rstrip("\n").split("/")[0]
            if " " in w:
                continue
            if ZWNJ in w and not zwnj_form_kept(w):
                continue
            c = clean(w.replace(ZWNJ, ""))
            if c:
                out.add(c)
    return out


# Persian forms the spelling list holds by the thousand and no one plays: possessives after a
# plural or a superlative (تدبیرهایت، زاهدترینم), after a silent he written without the ZWNJ
# (حدقهم for حدقه‌ام) and after an infinitive (ثمردادنت، آمیختنشان).
FA_STACKED = ("هایم", "هایت", "هایش", "هایمان", "هایتان", "هایشان", "ترینم", "ترینت", "ترینش",
              "ترینمان", "ترینتان", "ترینشان")
FA_POSSESSIVE = ("م", "ت", "ش", "مان", "تان", "شان")


FA_INFINITIVE_MORE = re.compile(r"^.{2,}[دت]نی.+$")  # گرداندنیت، شستنیتر (not نوشیدنی)


def persian_form_kept(word: str, known: set[str]) -> bool:
    if word.endswith(FA_STACKED) or word.endswith("ترینی") or FA_INFINITIVE_MORE.match(word):
        return False
    for ending in FA_POSSESSIVE + ("ها", "های"):
        base = word[:-len(ending)]
        if not word.endswith(ending) or len(base) < 3 or base not in known:
            continue
        if ending in FA_POSSESSIVE and base.endswith("ه") and len(base) >= 4:
            return False
        if len(base) >= 5 and base.endswith(("دن", "تن")):
            return False
    return True


def zwnj_form_kept(word: str) -> bool:
    parts = word.split(ZWNJ)
    if len(parts) == 2:
        return parts[0] in ZWNJ_PREFIXES or parts[1] in ZWNJ_ENDINGS
    # نمی‌دانم‌ها and the like: a prefix and one plain ending at most.
    return len(parts) == 3 and parts[0] in ZWNJ_PREFIXES and parts[2] in ZWNJ_ENDINGS


def read_list(path: str) -> set[str]:
    """A one-word-a-line list with '#' comments, as boards spell the words."""
    out = set()
    if not os.path.exists(path):
        return out
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                c = clean(line.replace(ZWNJ, ""))
                if c:
                    out.add(c)
    return out


# Endings under which a blocked Arabic word still is the same word.
AR_BLOCK_ENDINGS = ("", "ة", "ات", "ان", "ين", "ون", "ها", "ك")


def blocked(word: str, block: set[str], arabic: bool) -> bool:
    forms = {word, word.translate(TO_AR), word.translate(TO_FA)}
    if arabic:
        forms |= {f[2:] for f in forms if f.startswith("ال")}
        forms |= {f[:len(f) - len(e)] for f in forms for e in AR_BLOCK_ENDINGS if e and f.endswith(e)}
        forms |= {f[:-2] + "ة" for f in forms if f.endswith("ات")}  # عاهرات is عاهرة's plural
    else:
        # The plural and the possessives (not the indefinite ی: کسی is "someone").
        forms |= {f[:len(f) - len(e)] for f in forms for e in ("ها", "م", "ت", "ش", "مان", "تان", "شان")
                  if f.endswith(e)}
    return any(f in block for f in forms)


class Aff:
    """Just enough of hunspell's affix file to expand ar.dic one level deep."""

    def __init__(self, path: str):
        self.aliases: list[list[str]] = []
        self.rules: dict[str, tuple[str, bool, list]] = {}
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        i = 0
        while i < len(lines):
            parts = lines[i].split("#")[0].split()
            i += 1
            if not parts:
                continue
            if parts[0] == "AF" and len(parts) >= 2 and not parts[1].isdigit():
                self.aliases.append(self.split_flags(parts[1]))
            elif parts[0] in ("PFX", "SFX") and len(parts) >= 4 and parts[3].isdigit():
                kind, flag, cross, n = parts[0], parts[1], parts[2] == "Y", int(parts[3])
                entries = []
                for _ in range(n):
                    p = lines[i].split()
                    i += 1
                    strip = "" if p[2] == "0" else p[2]
                    add, _, cont = p[3].partition("/")
                    add = "" if add == "0" else add
                    cond = p[4] if len(p) > 4 else "."
                    anchor = "^" + cond if kind == "PFX" else cond + "$"
                    entries.append((strip, add, re.compile(anchor), cont))
                self.rules[flag] = (kind, cross, entries)

    @staticmethod
    def split_flags(s: str) -> list[str]:
        return [s[k:k + 2] for k in range(0, len(s), 2)]

    def flags(self, s: str) -> list[str]:
        if s.isdigit():
            k = int(s) - 1
            return self.aliases[k] if 0 <= k < len(self.aliases) else []
        return self.split_flags(s)

    def article_allowed(self, flags: list[str]) -> bool:
        for fl in flags:
            kind, _, entries = self.rules.get(fl, (None, False, []))
            if kind == "PFX" and any(add == "ال" and not strip for strip, add, _, _ in entries):
                return True
        return False

    def expand(self, stem: str, flags: list[str]) -> set[str]:
        forms = {stem}
        # The article is the one prefix kept: a player may well find
        # "الموز", hardly "فبالموز". ar.aff allows it through the suffixes'
        # continuation flags.
        with_article = {stem} if self.article_allowed(flags) else set()
        for fl in flags:
            kind, cross, entries = self.rules.get(fl, (None, False, []))
            if kind != "SFX":
                continue
            for strip, add, cond, cont in entries:
                if add not in NUMBER_GENDER:
                    continue
                if cond.search(stem) and stem.endswith(strip):
                    w = stem[:len(stem) - len(strip)] + add
                    forms.add(w)
                    if cont and self.article_allowed(self.flags(cont)):
                        with_article.add(w)
        forms |= {"ال" + w for w in with_article}
        return forms


def arabic_words() -> set[str]:
    aff = Aff(AR_AFF)
    out = set()
    with open(AR_DIC, encoding="utf-8") as f:
        next(f)
        for line in f:
            entry = line.rstrip("\n").split("\t")[0].strip()
            if not entry or entry.startswith(":") or entry.endswith(".dic"):
                continue
            stem, _, fl = entry.partition("/")
            for w in aff.expand(stem, aff.flags(fl) if fl else []):
                c = clean(w)
                if c:
                    out.add(c)
    return out


def level_dirs(levels: str, lang: str) -> list[str]:
    """The built-in descriptions of a language and its downloadable ones."""
    return [os.path.join(levels, lang), os.path.join(levels, "downloads", lang)]


def level_words(*dirs: str) -> set[str]:
    out = set()
    for d in dirs:
        for path in glob.glob(os.path.join(d, "*.txt")):
            for it in lk.read_description(path):
                out.add(lk.stored_form(it.word))
    return out


def write(path: str, words: set[str], block: set[str] = frozenset(), arabic: bool = False) -> None:
    both = set()
    for w in words:
        both |= {w, w.translate(TO_AR), w.translate(TO_FA)}
    both = {w for w in both if not blocked(w, block, arabic)}
    with open(path, "wb") as f:
        f.write("".join(w + "\n" for w in sorted(both)).encode("utf-8"))
    print(f"{path}: {len(both)} words")


def main() -> None:
    here = os.path.dirname(os.path.abspath(__file__))
    levels = os.path.join(here, "levels")
    out = os.path.join(here, "words")
    os.makedirs(out, exist_ok=True)
    for dic in (FA_DIC, AR_DIC, AR_AFF):
        if not os.path.exists(dic):
            sys.exit(f"missing {dic}: apt-get install myspell-fa hunspell-ar")
    fa = persian_words() | read_list(os.path.join(out, "added_fa.txt")) | level_words(*level_dirs(levels, "fa"))
    write(os.path.join(out, "fa.txt"), fa, read_list(os.path.join(out, "blocklist_fa.txt")), False)
    ar = arabic_words() | read_list(os.path.join(out, "added_ar.txt")) | level_words(*level_dirs(levels, "ar"))
    write(os.path.join(out, "ar.txt"), ar, read_list(os.path.join(out, "blocklist_ar.txt")), True)


if __name__ == "__main__":
    main()
