#!/usr/bin/env python3
"""Report what the bundled Vazirmatn fonts cover of what the game draws.

FriBidi hands the renderer presentation forms (FB50..FDFF, FE70..FEFF), so
those must be in the font, as well as the Persian letters.
Needs fontTools (Debian: python3-fonttools; run with /usr/bin/python3).
"""
import os
import sys
import unicodedata

from fontTools.ttLib import TTFont

FONTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "fonts")
PERSIAN = "پچژگکی"
# Initial, medial, final and isolated forms of the Persian letters above.
PERSIAN_FORMS = list(range(0xFB56, 0xFB5A)) + list(range(0xFB7A, 0xFB7E)) + \
    list(range(0xFB8A, 0xFB8C)) + list(range(0xFB8E, 0xFB96)) + list(range(0xFBFC, 0xFC00))


def block(cmap, lo, hi):
    cps = [c for c in range(lo, hi + 1) if unicodedata.name(chr(c), None)]
    return [c for c in cps if c in cmap], [c for c in cps if c not in cmap]


def main() -> int:
    bad = 0
    for name in ("Regular", "Medium", "Bold"):
        path = os.path.join(FONTS, f"Vazirmatn-{name}.ttf")
        cmap = TTFont(path).getBestCmap()
        b1, m1 = block(cmap, 0xFB50, 0xFDFF)
        b2, m2 = block(cmap, 0xFE70, 0xFEFF)
        letters = all(ord(c) in cmap for c in PERSIAN)
        forms = [hex(c) for c in PERSIAN_FORMS if c not in cmap]
        arabic = [hex(c) for c in list(range(0x0621, 0x063B)) + list(range(0x0641, 0x064B)) if c not in cmap]
        print(f"{name}: FB50-FDFF {len(b1)}/{len(b1) + len(m1)}, FE70-FEFF {len(b2)}/{len(b2) + len(m2)}"
              f" (missing {[hex(c) for c in m2]}), Persian letters {'all' if letters else 'MISSING'},"
              f" their forms missing {forms}, Arabic letters missing {arabic}")
        # Every form FriBidi can emit for Arabic letters lives in FE70..FEFC.
        shaped = [c for c in m2 if 0xFE70 <= c <= 0xFEFC]
        if shaped or not letters or forms or arabic:
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
