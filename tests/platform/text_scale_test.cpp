/*
 * Checks how a global size scale enlarges labels. The scale sets a ceiling, and each label takes
 * the largest whole size up to it at which its text still fits the box, never going below its own
 * size in these cases. Line breaking and preferred height must use that same size, and a change of
 * text or scale must bring a new measurement.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/object.h"
#include "platform/engine/text.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

// Without a font a character is half its size wide and a line 1.5 times its size high; at 20
// and a scale of 1.3 a label may grow to 26.
class TextScaleTest : public Testing::EngineTest {
protected:
    // The scale is shared by all labels, so it is put back to 1 before the next test can see it.
    void TearDown() override {
        Text::SetSizeScale(1);
        EngineTest::TearDown();
    }
};

struct ScaleCase {
    const char* what;
    const char* text;
    Vec2 box;
    HorizontalWrapMode wrap;
    int shown;
};

TEST_F(TextScaleTest, LabelsGrowAsFarAsTheirBoxHoldsTheText) {
    // The fourth case needs 9 * 13 = 117 units at 26, wraps in 90, and its two lines take 78 of
    // 100. The third has only 30, enough for one line at 20. The cut word has 8 letters: 84 wide
    // at 21 fits 85, but 88 at 22 does not.
    const ScaleCase cases[] = {
        {"room to spare", "abcd", {400, 200}, HorizontalWrapMode::Wrap, 26},
        {"one line that just fits its width", "abcdefghij", {100, 100}, HorizontalWrapMode::Overflow, 20},
        {"a second line would pass the box's height", "aaaa bbbb", {90, 30}, HorizontalWrapMode::Wrap, 20},
        {"the box has height for a second line", "aaaa bbbb", {90, 100}, HorizontalWrapMode::Wrap, 26},
        {"a word would be cut", "abcdefgh", {85, 200}, HorizontalWrapMode::Wrap, 21},
        {"already too wide at its own size", "abcdefghij", {50, 100}, HorizontalWrapMode::Overflow, 20},
    };
    Text::SetSizeScale(1.3f);
    for (const ScaleCase& c : cases) {
        Object& o = Object::Create(c.what);
        o.transform().sizeDelta = c.box;
        auto& label = o.AddComponent<Text>();
        label.text = c.text;
        label.fontSize = 20;
        label.horizontalOverflow = c.wrap;
        EXPECT_EQ(label.ShownFontSize(), c.shown) << c.what;
    }
}

TEST_F(TextScaleTest, TheLayoutIsMadeAtTheSizeDrawn) {
    Object& o = Object::Create("label");
    o.transform().sizeDelta = {90, 100};
    auto& label = o.AddComponent<Text>();
    label.fontSize = 20;
    label.text = "aaaa bbbb";
    // Nine characters at 20 are exactly 90 wide, so they fill the box on one line; at 26 they need
    // 117 and break in two.
    EXPECT_EQ(label.GenerateLines().size(), 1u);
    Text::SetSizeScale(1.3f);
    EXPECT_EQ(label.GenerateLines().size(), 2u);
    EXPECT_FLOAT_EQ(label.PreferredHeight(), 2 * 26 * 1.5f);
}

TEST_F(TextScaleTest, AChangedTextOrScaleIsMeasuredAgain) {
    Object& o = Object::Create("label");
    o.transform().sizeDelta = {100, 100};
    auto& label = o.AddComponent<Text>();
    label.fontSize = 20;
    label.horizontalOverflow = HorizontalWrapMode::Overflow;
    label.text = "abc";
    Text::SetSizeScale(1.3f);
    // Reading the size here matters: it gives the label a measured result that the next change
    // must make stale.
    EXPECT_EQ(label.ShownFontSize(), 26);
    label.text = "abcdefghij";  // now fills the box at 20
    EXPECT_EQ(label.ShownFontSize(), 20);
    label.text = "abc";
    Text::SetSizeScale(1);
    EXPECT_EQ(label.ShownFontSize(), 20);
}

}  // namespace
}  // namespace Tessary
