/*
 * Drives the extra words popup through Show, whose values go by position: reward, progress, word
 * set. Each test opens the popup that SetUp built and initialized, then reads its labels, slider
 * and notice. Opening it again first waits for the hide to finish.
 */
#include "ui/extra_words_popup.h"

#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/base/utf.h"
#include "state/level_save_data.h"
#include "support/engine_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class ExtraWordsPopupTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Object& layer = Object::Create("Popups");
        popup = &BuildExtraWordsPopup(layer, true);
        popup->Initialize();
    }
    static WordSet Words(std::initializer_list<const char*> words) {
        WordSet set;
        for (const char* w : words) set.insert(ToUtf16(w));
        return set;
    }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (Text* t : popup->WordLabels()) out.push_back(t->text);
        return out;
    }
    // Counts the active children only, since items from a longer list may stay in the container
    // switched off.
    int ActiveItems() const {
        int n = 0;
        for (auto& c : popup->extraWordsListContainer->children()) n += c->activeSelf();
        return n;
    }
    ExtraWordsPopup* popup = nullptr;
};

TEST_F(ExtraWordsPopupTest, WordsAreListedInOrdinalOrderWithRewardAndProgress) {
    popup->Show({25, 0.4f, Words({"کتاب", "آب", "باران", "اسب"})}, nullptr);
    // Ordinal order compares UTF-16 code units: the first letters are U+0622, U+0627, U+0628 and
    // U+06A9, whatever order the words were given in.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"آب", "اسب", "باران", "کتاب"}));
    EXPECT_EQ(popup->rewardAmountText->text, "x25");
    EXPECT_FLOAT_EQ(popup->progressSlider->value(), 0.4f);
    EXPECT_FALSE(popup->noWordsContainer->activeSelf());
    EXPECT_EQ(ActiveItems(), 4);
}

TEST_F(ExtraWordsPopupTest, NoWordsShowsTheNoticeAndNoItems) {
    popup->Show({25, 0.4f, Words({"آب", "اسب"})}, nullptr);
    // Two words were shown first, so the empty second showing must clear old items; half a second
    // lets the hide end.
    popup->Hide(true);
    Engine::StepSeconds(0.5f);
    popup->Show({25, 0.0f, WordSet{}}, nullptr);
    EXPECT_TRUE(popup->noWordsContainer->activeSelf());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ActiveItems(), 0);
}

// The meter counts letters over levels, the list holds this level's words: an empty list under a
// meter with progress says none was found in this level, not none at all.
TEST_F(ExtraWordsPopupTest, TheEmptyNoticeAgreesWithTheMeter) {
    struct Case {
        float progress;
        const std::string* expected;
    };
    for (const Case& c : {Case{0.0f, &popup->noWordsYetText}, Case{0.4f, &popup->noWordsThisLevelText}}) {
        popup->Show({25, c.progress, WordSet{}}, nullptr);
        EXPECT_EQ(popup->noWordsText->text, *c.expected) << c.progress;
        // Without this the check above could pass with one text for both cases.
        EXPECT_NE(popup->noWordsYetText, popup->noWordsThisLevelText);
        popup->Hide(true);
        Engine::StepSeconds(0.5f);
    }
}

TEST_F(ExtraWordsPopupTest, InputOfTheWrongShapeIsLoggedAndStillOpens) {
    Log::Capture capture;
    // A string stands where the number belongs, and progress and words are left out: the reward
    // falls back to 0 and the list to empty, each with an error, and the popup still opens.
    popup->Show({std::string("25")}, nullptr);
    EXPECT_TRUE(popup->IsShowing());
    EXPECT_EQ(popup->rewardAmountText->text, "x0");
    EXPECT_TRUE(popup->noWordsContainer->activeSelf());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ExtraWordsPopup] The reward given has the wrong type"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ExtraWordsPopup] No word list given"));
}

}  // namespace
}  // namespace Tessary::Glyphfall
