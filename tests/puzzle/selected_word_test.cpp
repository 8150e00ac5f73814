// The selected-word bar and the hint text.

#include <gtest/gtest.h>

#include "lang/language_manager.h"

#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/text_shaper.h"
#include "platform/base/utf.h"
#include "puzzle/hint_text.h"
#include "puzzle/selected_word_handler.h"
#include "support/engine_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::HintText;
using Glyphfall::SelectedWordHandler;

// Builds the bar by hand: one root object carries the CanvasGroup, whose alpha shows the fading,
// and is also the container that the shake moves, with the letters as a child.
class SelectedWordBar : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Object& root = Object::Create("bar");
        root.transform().sizeDelta = {600, 100};
        group = &root.AddComponent<CanvasGroup>();
        text = &root.CreateChild("letters").AddComponent<Text>();
        bar = &root.AddComponent<SelectedWordHandler>();
        bar->container = &root;
        bar->selectedLettersText = text;
        // The container and the text are assigned first, so Initialize finds its parts in place.
        // It leaves the bar invisible.
        bar->Initialize();
    }
    float X() const { return bar->container->transform().anchoredPosition.x; }
    CanvasGroup* group = nullptr;
    Text* text = nullptr;
    SelectedWordHandler* bar = nullptr;
};

TEST_F(SelectedWordBar, InvisibleUntilASelectionThenFadesOut) {
    EXPECT_EQ(group->alpha, 0);
    bar->SetSelectedLetters(u"");
    EXPECT_EQ(group->alpha, 1);  // an empty selection still shows the bar
    bar->SetSelectedLetters(u"کتاب");
    EXPECT_EQ(text->text, ToUtf8(u"کتاب"));
    bar->FadeOut();
    // A little more than the fade needs, so the alpha has reached its end value.
    Engine::StepSeconds(0.6f);
    EXPECT_NEAR(group->alpha, 0, 1e-4);
}

// The shake is three swings of 10 units and a step back to the centre, each lasting half a second.
// Sampling after every half second therefore catches the bar at the end of each step.
TEST_F(SelectedWordBar, ShakeGoesLeftRightLeftCentreThenFades) {
    bar->SetSelectedLetters(u"abc");
    bar->ShakeAndFadeOut();
    std::vector<float> ends;
    for (int step = 0; step < 4; ++step) {
        Engine::StepSeconds(0.5f);
        ends.push_back(X());
    }
    EXPECT_NEAR(ends[0], -10, 1e-3);
    EXPECT_NEAR(ends[1], 10, 1e-3);
    EXPECT_NEAR(ends[2], -10, 1e-3);
    EXPECT_NEAR(ends[3], 0, 1e-3);
    EXPECT_NEAR(group->alpha, 1, 1e-3);  // the fade starts only now
    Engine::StepSeconds(0.6f);
    EXPECT_NEAR(group->alpha, 0, 1e-4);
}

TEST_F(SelectedWordBar, NewSelectionDuringTheShakeShowsAtOnceCentredAndOpaque) {
    bar->SetSelectedLetters(u"ab");
    bar->ShakeAndFadeOut();
    // Stops in the middle of the first swing, with the bar off centre and the rest of the shake
    // and the fade still to come.
    Engine::StepSeconds(0.3f);
    bar->SetSelectedLetters(u"x");
    EXPECT_EQ(X(), 0);
    EXPECT_EQ(group->alpha, 1);
    // Three seconds is longer than the whole shake and fade, so a step that had not been cancelled
    // would have moved or faded the bar by now.
    Engine::StepSeconds(3);
    EXPECT_EQ(X(), 0);
    EXPECT_EQ(group->alpha, 1);
}

TEST_F(SelectedWordBar, ARefusedWordShakesInTheRefusedColoursUntilTheNextSelection) {
    // The bar gets a background only in this test. Its colour and the letters' colour are set
    // before the shake, so there is a resting look to return to.
    Image& pill = bar->container->AddComponent<Image>();
    pill.color = Color::FromHex("#B4541F");
    text->color = Color::White();
    bar->background = &pill;
    bar->SetSelectedLetters(u"ab");
    bar->ShakeAndFadeOut();
    EXPECT_TRUE(bar->IsRefusedDisplayed());
    EXPECT_EQ(pill.color, Color::FromHex("#C62828"));  // no theme here: the fixed refused red
    // The shake takes 2 seconds, so this is 0.2 seconds into the fade. The colours must not flip
    // back while the bar can still be seen.
    Engine::StepSeconds(2.2f);
    EXPECT_EQ(pill.color, Color::FromHex("#C62828")) << "it fades out refused";
    bar->SetSelectedLetters(u"x");
    EXPECT_FALSE(bar->IsRefusedDisplayed());
    EXPECT_EQ(pill.color, Color::FromHex("#B4541F"));
    EXPECT_EQ(text->color, Color::White());
}

// With no swings only the return step of half a second is left, and the fade must still follow it.
TEST_F(SelectedWordBar, NoShakeStepsGoesStraightBackToCentreThenFades) {
    bar->shakeAmount = 0;
    bar->SetSelectedLetters(u"ab");
    // Moved after the letters are set, because setting them centres the bar and would undo this.
    bar->container->transform().anchoredPosition = {30, 0};
    bar->ShakeAndFadeOut();
    Engine::StepSeconds(0.52f);
    EXPECT_NEAR(X(), 0, 1e-3);
    Engine::StepSeconds(0.6f);
    EXPECT_NEAR(group->alpha, 0, 1e-4);
}

class HintTextTest : public EngineTest {
protected:
    void TearDown() override {
        // The language is static and outlives the scene, so it is put back or the next test would
        // start in this one's language.
        Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::None;
        EngineTest::TearDown();
    }
    // The text picks its font when it is created, so a test that cares about the language sets it
    // before calling this.
    HintText& Make() {
        Object& o = Object::Create("hint");
        o.transform().sizeDelta = {800, 100};
        auto& t = o.AddComponent<HintText>();
        return t;
    }
};

TEST_F(HintTextTest, BothLanguagesReadBackJoinedInDisplayOrder) {
    // كتب drawn left to right: final beh, medial teh, initial kaf. A text reversed character by
    // character would leave the letters unjoined.
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Arabic;
    HintText& ar = Make();
    ar.SetText(ToUtf8(u"كتب"));
    EXPECT_EQ(ar.GetText(), ToUtf8(u"\uFE90\uFE98\uFEDB"));
    EXPECT_EQ(ar.DisplayText(), ar.GetText());
    // The shaping is done for display only: the field keeps the letters in typing order, and
    // GetText returns the joined forms in drawing order.
    EXPECT_EQ(ar.text, ToUtf8(u"كتب"));  // stored as typed

    // The language changes on a text that already exists, and nothing is set again: the same
    // string must still read back joined.
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Persian;
    EXPECT_EQ(ar.GetText(), ToUtf8(u"\uFE90\uFE98\uFEDB"));
    ar.SetText("");
    EXPECT_EQ(ar.GetText(), "");
}

TEST_F(HintTextTest, FontFollowsTheLanguageAtCreation) {
    HintText::arabicFont = FontWeight::Medium;
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Arabic;
    Object& o = Object::Create("hint");
    // While the object is inactive the new component does not start, which leaves time to give it
    // a font first. Activating it then saves that Bold as persianFont and puts arabicFont in its
    // place.
    o.SetActive(false);
    auto& t = o.AddComponent<HintText>();
    t.font = FontWeight::Bold;
    o.SetActive(true);
    EXPECT_EQ(t.persianFont, FontWeight::Bold);
    EXPECT_EQ(t.font, FontWeight::Medium);
    // This field is static too, so Medium must not leak into later tests.
    HintText::arabicFont = FontWeight::Bold;
}

}  // namespace
}  // namespace Tessary::Testing
