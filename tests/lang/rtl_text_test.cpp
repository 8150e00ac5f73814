/*
 * Checks what a label finally displays: logical text is wrapped into lines, each line is shaped
 * for right-to-left display, and digits take the player's style. Expected texts are mostly made by
 * calling ShapeRtl or LocalDigits directly, so the tests compare the label with those functions
 * and not with fixed glyphs. The language, the digit style and the text size scale are shared by
 * all labels, so a test that changes one puts it back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lang/language_manager.h"
#include "lang/rtl_text.h"
#include "platform/engine/text_shaper.h"
#include "support/engine_fixture.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::EngineTest;

class RtlTextTest : public EngineTest {
protected:
    // The width decides where lines break: at 10 units a character, a width of 45 holds four
    // characters and 1000 holds any text used here on one line.
    RtlText& Label(float width) {
        Object& o = Object::Create("label");
        o.transform().sizeDelta = {width, 300};
        auto& label = o.AddComponent<RtlText>();
        label.fontSize = 20;  // without a font: 10 units a character
        return label;
    }
};

// Keeps empty pieces, so a text ending in a line feed yields an empty last item: "a\n" gives "a"
// and "". Without a further line feed, substr() simply stops at the end of the text.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = s.find('\n', start);
        out.push_back(s.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

TEST_F(RtlTextTest, EachWrappedLineIsShapedOnItsOwnInOrder) {
    // Four letters take 40 of the 45 units, so each word fills a line of its own; the space after
    // it does not push the word over.
    RtlText& label = Label(45);
    label.SetText("سلام دنیا خوب");
    const std::string shown = label.DisplayText();
    const auto lines = Lines(shown);
    ASSERT_EQ(lines.size(), 3u) << shown;
    // The engine's wrap keeps each line's trailing space; shaping moves it to the display start.
    EXPECT_EQ(lines[0], ShapeRtl("سلام ", true, false));
    EXPECT_EQ(lines[1], ShapeRtl("دنیا ", true, false));
    EXPECT_EQ(lines[2], ShapeRtl("خوب", true, false));
    EXPECT_EQ(label.BaseText(), "سلام دنیا خوب") << "writing stores the logical text unchanged";
}

TEST_F(RtlTextTest, ExplicitLineFeedsAreNotDoubled) {
    RtlText& label = Label(1000);
    label.SetText("یک\nدو\n");
    // Two line feeds make three lines, the last one empty; a doubled feed would give more.
    EXPECT_EQ(Lines(label.DisplayText()).size(), 3u);
    EXPECT_EQ(label.DisplayText(), ShapeRtl("یک\nدو\n", true, false));
}

TEST_F(RtlTextTest, EmptyAndMixedTextsRenderWithoutSurprises) {
    RtlText& label = Label(1000);
    label.SetText("");
    EXPECT_EQ(label.DisplayText(), "");
    label.SetText("مستوى 12 level");
    const std::string shown = label.DisplayText();
    EXPECT_NE(shown.find("12"), std::string::npos) << "digits stay Latin and in order";
    EXPECT_NE(shown.find("level"), std::string::npos);
    // One very long word in a narrow label is cut between letters, never inside one.
    RtlText& narrow = Label(25);
    // 25 units hold two letters, so a word of eight or more letters needs at least four lines.
    narrow.SetText("کتابخانههههههه");
    EXPECT_GT(Lines(narrow.DisplayText()).size(), 3u);
}

TEST_F(RtlTextTest, ToPersianShapesLikeTheLabel) {
    EXPECT_EQ(StringExtensions::ToPersian("گربه", true), ShapeRtl("گربه", true, false));
    // Without the second argument the result is still shaped, so it differs from the logical text.
    EXPECT_NE(StringExtensions::ToPersian("گربه"), "گربه");
}

struct DigitCase {
    DigitStyle style;
    const char* typed;
    const char* shown;
};

TEST_F(RtlTextTest, NumbersShowInThePlayersDigits) {
    const DigitCase cases[] = {
        {DigitStyle::Latin, "12 / 30", "12 / 30"},
        {DigitStyle::Persian, "12 / 30", "۱۲ / ۳۰"},
        {DigitStyle::ArabicIndic, "12 / 30", "١٢ / ٣٠"},
        {DigitStyle::Persian, "x 4567890", "x ۴۵۶۷۸۹۰"},
    };
    for (const DigitCase& c : cases) {
        StringExtensions::SetDigits(c.style);
        EXPECT_EQ(StringExtensions::LocalDigits(c.typed), c.shown);
    }
    StringExtensions::SetDigits(DigitStyle::Persian);
    // A number can be passed as it is, without being turned into a string first.
    EXPECT_EQ(StringExtensions::LocalDigits(250), "۲۵۰");
    // The style holds for the whole process; left on Persian, it would change the digits in later
    // tests.
    StringExtensions::SetDigits(DigitStyle::Latin);
}

TEST_F(RtlTextTest, LabelsShowTheirNumbersInThePlayersDigitsUnlessTheyKeepTheirOwn) {
    RtlText& level = Label(400);
    level.SetText("مستوي 10");
    RtlText& sample = Label(400);
    sample.SetText("123");
    sample.localDigits = false;
    // Read while the style is still Latin, to have the shaped line with its original digits for
    // comparison.
    const std::string latin = level.DisplayText();
    StringExtensions::SetDigits(DigitStyle::ArabicIndic);
    const std::string shown = level.DisplayText();
    // Has to run before the style goes back to Latin, as it converts by the style in force at the
    // time of the call.
    const std::string swapped = StringExtensions::LocalDigits(latin);
    const std::string kept = sample.DisplayText();
    const std::string coins = StringExtensions::ToPersian("سکه 5");
    // All texts have been collected by now, so the checks below do not depend on the style.
    StringExtensions::SetDigits(DigitStyle::Latin);
    // The digits change, their place in the shaped line does not.
    EXPECT_EQ(shown, swapped);
    EXPECT_NE(shown.find("١٠"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('1'), std::string::npos) << shown;
    EXPECT_EQ(kept, "123");
    EXPECT_NE(coins.find("٥"), std::string::npos) << coins;
}

// The shown text is kept between reads; any change the layout or the shaping depends on must
// still show at once, exactly as a label made afresh with it would.
TEST_F(RtlTextTest, AKeptDisplayTextFollowsEveryChangeItDependsOn) {
    struct Case {
        const char* what;
        std::function<void(RtlText&)> change;
    };
    const std::vector<Case> cases{
        {"text", [](RtlText& l) { l.SetText("خوب بد زشت"); }},
        {"width", [](RtlText& l) { l.transform().sizeDelta = {1000, 300}; }},
        {"size", [](RtlText& l) { l.fontSize = 10; }},
        {"overflow", [](RtlText& l) { l.horizontalOverflow = HorizontalWrapMode::Overflow; }},
        {"language", [](RtlText&) { LanguageManager::CurrentLanguage = GameLanguage::Arabic; }},
        {"text size", [](RtlText&) { Text::SetSizeScale(1.5f); }},
    };
    for (const Case& c : cases) {
        // Names the changed property in any failure, as all cases share the same checks.
        SCOPED_TRACE(c.what);
        // Set anew for each case, so that the "language" case really is a change from Persian to
        // Arabic.
        LanguageManager::CurrentLanguage = GameLanguage::Persian;
        // Wide enough for a larger size to fit, as the text size needs; narrow for the rest.
        RtlText& label = Label(std::string(c.what) == "text size" ? 150.0f : 45.0f);
        label.SetText("سلامِ دنیا خوب");  // the kasra goes in Arabic
        // This read makes the label keep its text; without it the change would have nothing
        // outdated to replace.
        const std::string before = label.DisplayText();
        c.change(label);
        // The width of 0 is a placeholder. The label is not read until every property has been
        // copied, so it has no kept text of its own.
        RtlText& fresh = Label(0);
        fresh.text = label.text;
        fresh.fontSize = label.fontSize;
        fresh.horizontalOverflow = label.horizontalOverflow;
        fresh.transform().sizeDelta = label.transform().sizeDelta;
        EXPECT_EQ(label.DisplayText(), fresh.DisplayText());
        // Guards the check above: if the change altered nothing visible, an outdated text would
        // pass it too.
        EXPECT_NE(label.DisplayText(), before);
        // The scale belongs to all labels, so it is put back at once.
        Text::SetSizeScale(1);
    }
    LanguageManager::CurrentLanguage = GameLanguage::Persian;
}

}  // namespace
}  // namespace Tessary::Glyphfall
