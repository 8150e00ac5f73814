#!/usr/bin/env python3
"""Tests of the content scripts: python3 -m unittest tools/content/test_content_tools.py"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import build_word_lists as bw  # noqa: E402
import check_content as cc  # noqa: E402
import levelkit as lk  # noqa: E402


class StoredForm(unittest.TestCase):
    def test_marks_spaces_and_alef_tanwin_go(self):
        self.assertEqual(lk.stored_form("آب انبار"), "آبانبار")
        self.assertEqual(lk.stored_form("كِتَابٌ"), "كتاب")
        # Fathatan is one of the stripped marks, so alef + fathatan ends as alef.
        self.assertEqual(lk.stored_form("شكرًا"), "شكرا")
        # A Persian compound's ZWNJ is no letter either.
        self.assertEqual(lk.stored_form("تخم\u200cمرغ"), "تخممرغ")
        self.assertEqual(lk.stored_form("آتش\u200cفشان خاموش"), "آتشفشانخاموش")

    def test_clean_refuses_what_a_board_cannot_show(self):
        self.assertIsNone(bw.clean("می\u200cروم"))
        self.assertIsNone(bw.clean("آب انبار"))
        self.assertIsNone(bw.clean("ب"))
        self.assertIsNone(bw.clean("abc"))
        self.assertIsNone(bw.clean("ابتثجحخدذ" + "ر"))  # ten letters
        self.assertEqual(bw.clean("مُعَلِّمٌ"), "معلم")


class Layout(unittest.TestCase):
    def test_every_word_count_fits_without_overlap_for_many_seeds(self):
        for n in range(1, 10):
            for seed in range(200):
                items = [lk.Item(emoji="x", word=f"w{i}") for i in range(n)]
                lk.layout(items, seed)
                self.assertEqual(lk.layout_problems(items), [], (n, seed))

    def test_label_sits_just_under_its_object(self):
        items = [lk.Item(emoji="x", word=f"w{i}") for i in range(7)]
        lk.layout(items, 3)
        for it in items:
            top_of_label = it.a - lk.LABEL_H // 2
            self.assertGreaterEqual(top_of_label, it.ey + it.size)
            self.assertLessEqual(top_of_label - (it.ey + it.size), lk.GAP + 1)
            self.assertTrue(it.ex <= it.b <= it.ex + it.size)


class LabelPlacement(unittest.TestCase):
    def test_labels_go_beside_their_objects_inside_and_apart(self):
        for n in range(1, 10):
            for seed in range(60):
                items = [lk.Item(emoji="x", word=f"w{i}") for i in range(n)]
                lk.layout(items, seed)
                # Widths a long word of the shared levels takes at label size.
                boxes = {it.word: (120 + 37 * (i % 5), 76) for i, it in enumerate(items)}
                self.assertEqual(lk.place_labels(items, boxes), [], (n, seed))
                rects = [lk.label_rect(it) for it in items]
                for i, (it, r) in enumerate(zip(items, rects)):
                    self.assertGreaterEqual(r[0], lk.LABEL_INSET)
                    self.assertGreaterEqual(r[1], lk.LABEL_INSET)
                    self.assertLessEqual(r[2], lk.PIC_W - lk.LABEL_INSET)
                    self.assertLessEqual(r[3], lk.PIC_H - lk.LABEL_INSET)
                    self.assertEqual((r[2] - r[0], r[3] - r[1]), boxes[it.word])
                    # Beside its object: touching or near its square, never over its middle.
                    e = lk.emoji_rect(it)
                    near = (e[0] - 24, e[1] - 24, e[2] + 24, e[3] + 24)
                    self.assertTrue(lk.overlaps(r, near), (n, seed, it.word))
                    for other in items:
                        o = lk.emoji_rect(other)
                        core = (o[0] + other.size * 0.1, o[1] + other.size * 0.1,
                                o[2] - other.size * 0.1, o[3] - other.size * 0.1)
                        self.assertFalse(lk.overlaps(r, core), (n, seed, it.word, other.word))
                    for q in rects[i + 1:]:
                        self.assertFalse(lk.overlaps(r, q), (n, seed))

    def test_a_label_with_no_room_is_reported(self):
        items = [lk.Item(emoji="x", word="w")]
        lk.layout(items, 1)
        self.assertEqual(lk.place_labels(items, {"w": (2000, 76)}), ["w"])


class WordsFileReading(unittest.TestCase):
    def read(self, data: bytes):
        with tempfile.NamedTemporaryFile(suffix=".png", delete=False) as f:
            f.write(data)
        try:
            cc.problems.clear()
            return cc.read_words_file(f.name), list(cc.problems)
        finally:
            os.unlink(f.name)

    def test_crlf_file_with_spaced_word_and_marks(self):
        (stored, locs, spaced, _), probs = self.read(
            "120-300***قلب\r\n\r\n410-95***قوس قزح\r\n500-10***كِتاب\r\n".encode())
        self.assertEqual(probs, [])
        self.assertEqual(stored, ["قلب", "قوسقزح", "كتاب"])
        self.assertEqual(locs, ["120-300", "410-95", "500-10"])
        self.assertEqual(spaced, {"قوسقزح": "قوس قزح"})

    def test_zwnj_word_is_stored_without_it_and_kept_as_written(self):
        (stored, _, spaced, written), probs = self.read("1-1***تخم\u200cمرغ\r\n2-2***لاک\u200cپشت\r\n".encode())
        self.assertEqual(probs, [])
        self.assertEqual(stored, ["تخممرغ", "لاکپشت"])
        self.assertEqual(spaced, {"تخممرغ": "تخم\u200cمرغ", "لاکپشت": "لاک\u200cپشت"})
        self.assertEqual(written, ["تخم\u200cمرغ", "لاک\u200cپشت"])

    def test_a_zwnj_must_part_two_persian_letters(self):
        cases = [("تخم\u200cمرغ", "fa", False), ("آتش\u200cفشان خاموش", "fa", False),
                 ("\u200cتخممرغ", "fa", True), ("تخممرغ\u200c", "fa", True), ("تخم\u200c\u200cمرغ", "fa", True),
                 ("تخم \u200cمرغ", "fa", True), ("بيض\u200cة", "ar", True), ("آب انبار", "fa", False)]
        for written, lang, bad in cases:
            self.assertEqual(bool(cc.zwnj_problems(written, lang)), bad, (written, lang))

    def test_lf_only_file_is_reported(self):
        _, probs = self.read("120-300***قلب\n410-95***موز\n".encode())
        self.assertTrue(any("CR LF" in p for p in probs))

    def test_line_without_separator_ends_reading(self):
        (stored, _, _, _), probs = self.read("1-2***قلب\r\n1-2**موز\r\n3-4***عسل\r\n".encode())
        self.assertEqual(stored, ["قلب"])
        self.assertTrue(any("malformed" in p for p in probs))


class BoardOrder(unittest.TestCase):
    def test_words_files_list_the_descriptions_words_in_board_order(self):
        # compose_levels.py writes this order and order_boards.py records it; a words file out of
        # step with them would pair a word with another word's object.
        import compose_levels as cl
        order = cl.read_board_order()
        self.assertTrue(order)
        downloads = os.path.join(lk.REPO, "tools", "content", "levels", "downloads")
        for lang in ("fa", "ar"):
            for n in range(21, 521):
                items = lk.read_description(os.path.join(downloads, lang, f"{n}.txt"))
                (_, _, _, written), _ = WordsFileReading.read(
                    self, open(os.path.join(cc.content_folder(lang), f"{n}.png"), "rb").read())
                want = [items[i].word for i in order.get(n, range(len(items)))]
                self.assertEqual(written, want, (lang, n))


class Variants(unittest.TestCase):
    def test_lists_hold_both_letter_forms(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "w.txt")
            bw.write(path, {"کتاب", "يويو"})
            words = set(open(path, encoding="utf-8").read().split("\n")) - {""}
        self.assertEqual(words, {"کتاب", "كتاب", "يويو", "یویو"})


class Blocklist(unittest.TestCase):
    WORDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "words")

    def test_blocked_words_go_in_every_form_and_their_neighbours_stay(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "w.txt")
            bw.write(path, {"قحبة", "القحبة", "قحبات", "عاهرات", "كتاب", "كسكس", "خولي"},
                     {"قحبة", "عاهرة", "قحب"}, True)
            ar = set(open(path, encoding="utf-8").read().split())
            bw.write(path, {"کون", "کونها", "کونی", "کتاب", "کسان", "کسی", "جماعشان"}, {"کون", "کونی", "کس", "جماع"}, False)
            fa = set(open(path, encoding="utf-8").read().split())
        self.assertEqual(ar, {"كتاب", "کتاب", "كسكس", "کسکس", "خولي", "خولی"})
        self.assertEqual(fa, {"کتاب", "كتاب", "کسان", "كسان", "کسی", "كسي"})

    def test_no_shipped_list_holds_a_blocked_word(self):
        for lang in ("fa", "ar"):
            block = bw.read_list(os.path.join(self.WORDS, f"blocklist_{lang}.txt"))
            self.assertGreater(len(block), 10, lang)
            words = cc.load_list(os.path.join(self.WORDS, f"{lang}.txt"))
            bad = sorted(w for w in words if bw.blocked(w, block, lang == "ar"))
            self.assertEqual(bad, [], lang)
            # The words the issue found on boards, by name.
            named = {"fa": ["کون", "حرامزاده"], "ar": ["قحبة", "عاهرة", "ديوث", "خول"]}[lang]
            for w in named:
                self.assertNotIn(w, words, lang)

    def test_lists_keep_real_forms_and_drop_short_ones(self):
        fa = cc.load_list(os.path.join(self.WORDS, "fa.txt"))
        ar = cc.load_list(os.path.join(self.WORDS, "ar.txt"))
        for w in ["دوستان", "درختان", "کودکان", "خانهها", "نمیدانم", "مسئله", "مسئول", "رئیس"]:
            self.assertIn(w, fa)
        for w in ["لماذا", "ذهبت", "كتبت", "ذهبنا"]:
            self.assertIn(w, ar)
        self.assertFalse([w for w in fa | ar if len(w) < 3])


if __name__ == "__main__":
    unittest.main()
