// Titles on one line and bodies in even lines, with the game's labels and the layout's metrics.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "support/engine_fixture.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class TextFitTest : public Testing::EngineTest {
protected:
    Text& Make(const std::string& text, float width, int size, TextFit::Mode mode) {
        Object& card = Object::Create("card");
        card.transform().sizeDelta = {1000, 1000};
        Text& label = BuildLabel(card, "label", text, size, FontWeight::Regular, UiPalette::Ink());
        label.transform().sizeDelta = {width, 300};
        if (mode == TextFit::Mode::OneLine) label.horizontalOverflow = HorizontalWrapMode::Overflow;
        FitText(label, mode);
        Engine::Step(Engine::kHeadlessStep);
        return label;
    }
};

TEST_F(TextFitTest, ABodyWrapsIntoEvenLinesWithNoWordLeftAlone) {
    // Wide enough for all but the last word: unfitted, that word would stand alone.
    const std::string body = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk";
    Object& probe = Object::Create("probe");
    Text& plain = BuildLabel(probe, "plain", body, 44, FontWeight::Regular, UiPalette::Ink());
    const float oneLine = plain.GenerateLines(body, 0).front().width;
    const float width = oneLine * 0.96f;
    const auto before = plain.GenerateLines(body, width);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_LT(before.back().width, before.front().width * 0.2f) << "the fixture must show the lone word";

    Text& label = Make(body, width, 44, TextFit::Mode::Balanced);
    const auto after = label.GenerateLines();
    ASSERT_EQ(after.size(), 2u) << "as many lines as before";
    EXPECT_GT(after.back().width, after.front().width * 0.7f);
    EXPECT_LE(label.transform().rect().width, width);

    label.text = "short";  // a new text is fitted afresh, in the full box
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(label.GenerateLines().size(), 1u);
    EXPECT_FLOAT_EQ(label.transform().rect().width, width);
}

TEST_F(TextFitTest, ATitleShrinksToOneLineButNotBelowItsFloor) {
    struct Case {
        std::string text;
        bool fitsAtFloor;
    };
    for (const Case& c : {Case{"a title too long", true}, Case{std::string(80, 'w'), false}}) {
        Text& title = Make(c.text, 500, 64, TextFit::Mode::OneLine);
        const int floor = title.GetComponent<TextFit>()->minSize;
        EXPECT_GE(title.fontSize, floor);
        if (c.fitsAtFloor) {
            EXPECT_LT(title.fontSize, 64);
            EXPECT_LE(title.GenerateLines(title.text, 0).front().width, 500.0f);
        } else {
            EXPECT_EQ(title.fontSize, floor);
        }
    }
}

// A label fitted ahead (while its scene was prepared) keeps that fit when it starts, unless
// what the fit depends on changed meanwhile: then it starts fitted as a fresh one would be.
TEST_F(TextFitTest, AFitMadeAheadHoldsAtStartOnlyWhileNothingItDependsOnChanged) {
    const std::string body = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk";
    struct Case {
        const char* what;
        std::function<void(Text&)> change;
    };
    const std::vector<Case> cases{
        {"nothing", [](Text&) {}},
        {"the text", [](Text& l) { l.text = "aaaa bbbb cccc dddd eeee ffff"; }},
        {"the text size", [](Text&) { Text::SetSizeScale(1.3f); }},
        {"the box", [](Text& l) { l.transform().parent()->sizeDelta.x = 700; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Text::SetSizeScale(1);
        // Fitted ahead while switched off, then changed, then started.
        Object& card = Object::Create("card");
        card.transform().sizeDelta = {1000, 1000};
        card.SetActive(false);
        Text& label = BuildLabel(card, "label", body, 44, FontWeight::Regular, UiPalette::Ink());
        label.transform().anchorMin = {0, 0.5f};
        label.transform().anchorMax = {1, 0.5f};
        label.transform().sizeDelta = {-180, 300};
        TextFit& fit = FitText(label, TextFit::Mode::Balanced);
        fit.Fit();
        c.change(label);
        card.SetActive(true);
        Engine::Step(Engine::kHeadlessStep);
        Engine::Step(Engine::kHeadlessStep);
        // The same label, its settings as they stand now, fitted only at its start.
        Object& freshCard = Object::Create("fresh");
        freshCard.transform().sizeDelta = card.transform().sizeDelta;
        Text& fresh = BuildLabel(freshCard, "label", label.text, 44, FontWeight::Regular, UiPalette::Ink());
        fresh.transform().anchorMin = {0, 0.5f};
        fresh.transform().anchorMax = {1, 0.5f};
        fresh.transform().sizeDelta = {-180, 300};
        FitText(fresh, TextFit::Mode::Balanced);
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_FLOAT_EQ(label.transform().rect().width, fresh.transform().rect().width);
        EXPECT_EQ(label.GenerateLines().size(), fresh.GenerateLines().size());
    }
    Text::SetSizeScale(1);
}

}  // namespace
}  // namespace Tessary::Glyphfall
