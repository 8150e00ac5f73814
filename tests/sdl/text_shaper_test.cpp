#include "platform/engine/text_shaper.h"

#include <gtest/gtest.h>

#include "platform/base/utf.h"

namespace Tessary {
namespace {

std::u16string Shape(std::u16string_view logical, bool keepDiacritics = true, bool hindu = false) {
    return ToUtf16(ShapeRtl(ToUtf8(logical), keepDiacritics, hindu));
}

struct Case {
    const char* name;
    std::u16string logical;
    std::u16string display;
};

class ShapeRtlTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShapeRtlTest, GivesDisplayOrderWithJoinedForms) { EXPECT_EQ(Shape(GetParam().logical), GetParam().display); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ShapeRtlTest,
    ::testing::Values(
        // ک ت ا ب: initial kaf, medial teh, final alef, isolated beh, drawn last letter first.
        Case{"PersianWord", u"\u06A9\u062A\u0627\u0628", u"\uFE8F\uFE8E\uFE98\uFB90"},
        // س ل ا م: lam and alef become one ligature with no filler left behind.
        Case{"LamAlef", u"\u0633\u0644\u0627\u0645", u"\uFEE1\uFEFC\uFEB3"},
        // "کتاب 12 abc": the number and the Latin word keep their own order.
        Case{"MixedRuns", u"\u06A9\u062A\u0627\u0628 12 abc", u"abc 12 \uFE8F\uFE8E\uFE98\uFB90"},
        // Two lines stay in their order; each is reordered on its own.
        Case{"Lines", u"\u0628\u0627\nabc \u0628", u"\uFE8E\uFE91\n\uFE8F abc"},
        Case{"EmptyLine", u"\u0628\n\n\u0628", u"\uFE8F\n\n\uFE8F"},
        Case{"Empty", u"", u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapeRtl, PersianLettersReverseIsolated) {
    // پ چ ژ گ apart: each letter isolated, the order reversed.
    EXPECT_EQ(Shape(u"\u067E \u0686 \u0698 \u06AF"), u"\uFB92 \uFB8A \uFB7A \uFB56");
}

TEST(ShapeRtl, DropsDiacriticsOnlyWhenAsked) {
    // بَ (beh + fatha) and a superscript alef.
    const std::u16string logical = u"\u0628\u064E\u0627\u0670";
    const std::u16string kept = Shape(logical, true);
    const std::u16string dropped = Shape(logical, false);
    EXPECT_NE(kept.find(u'\u064E'), std::u16string::npos);
    EXPECT_EQ(dropped, u"\uFE8E\uFE91");
}

TEST(ShapeRtl, HinduDigitsOnlyWhenAsked) {
    EXPECT_EQ(Shape(u"\u0628 2024", true, false), u"2024 \uFE8F");
    EXPECT_EQ(Shape(u"\u0628 2024", true, true), u"\u0662\u0660\u0662\u0664 \uFE8F");
}

TEST(ShapeRtl, KeepsCarriageReturnAtLineEnd) { EXPECT_EQ(Shape(u"ab\r\n\u0628"), u"ab\r\n\uFE8F"); }

}  // namespace
}  // namespace Tessary
