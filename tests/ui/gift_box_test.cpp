/*
 * Plays the gift box's opening as a routine and samples it at chosen times: the lid lifts and
 * fades, then the gift rises and the base fades. The steps add up from the start, so a change to
 * one wait shifts the checks after it.
 */
#include "ui/gift_box.h"

#include <gtest/gtest.h>

#include "platform/engine/graphic.h"
#include "support/engine_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class GiftBoxTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host = &Object::Create("DailyGift").AddComponent<Runner>();
        box = &BuildGiftBox(host->GetObject(), {0, 0});
    }
    // The routine needs a component to run on, and this empty one is enough.
    struct Runner : Component {};
    static float Alpha(Object& o) { return o.GetComponent<CanvasGroup>()->alpha; }

    Runner* host = nullptr;
    GiftBox* box = nullptr;
};

TEST_F(GiftBoxTest, OpeningLiftsTheLidRaisesTheGiftAndClearsTheBox) {
    const auto sprite = Sprite::FromFile("coins.png");
    RoutineHandle opening = host->StartRoutine(box->PlayOpenAnimation(sprite, 25));
    Object& lid = *box->giftTop;
    Object& base = *box->giftBase;
    Object& gift = *box->giftContainer;
    // Starting the routine runs it up to its first wait, so sprite and amount are set before a
    // frame is stepped.
    EXPECT_EQ(box->giftImage->sprite, sprite);
    EXPECT_EQ(box->giftAmountText->text, "x25");

    Engine::StepSeconds(0.25f);  // the lid is on its way; nothing else has moved
    EXPECT_TRUE(lid.activeSelf());
    EXPECT_GT(lid.transform().anchoredPosition.y, 85.0f);
    EXPECT_LT(Alpha(lid), 1.0f);
    EXPECT_FLOAT_EQ(Alpha(gift), 0.0f);

    Engine::StepSeconds(0.35f);  // lid done, gift rising, base not fading before 0.15 s more
    EXPECT_FALSE(lid.activeSelf());
    EXPECT_FLOAT_EQ(lid.transform().anchoredPosition.y, 100.0f);
    EXPECT_FLOAT_EQ(Alpha(base), 1.0f);
    EXPECT_GT(Alpha(gift), 0.0f);

    // 1.6 s in total, past the end: the base is off and the gift rests at 300 with full alpha.
    Engine::StepSeconds(1.0f);
    EXPECT_FALSE(opening.IsRunning());
    EXPECT_FALSE(base.activeSelf());
    EXPECT_FLOAT_EQ(gift.transform().anchoredPosition.y, 300.0f);
    EXPECT_FLOAT_EQ(Alpha(gift), 1.0f);
    EXPECT_EQ(box->CoinMarker(), &box->giftImage->transform());
}

TEST_F(GiftBoxTest, ASecondOpeningStartsFromTheClosedBox) {
    host->StartRoutine(box->PlayOpenAnimation(nullptr, 10));
    Engine::StepSeconds(2);
    host->StartRoutine(box->PlayOpenAnimation(nullptr, 30));
    // Checked before a step: the first opening left both parts off and the gift raised, and the
    // new routine puts them back as it starts.
    EXPECT_TRUE(box->giftTop->activeSelf());
    EXPECT_TRUE(box->giftBase->activeSelf());
    EXPECT_FLOAT_EQ(box->giftContainer->transform().anchoredPosition.y, 0.0f);
    Engine::StepSeconds(2);
    EXPECT_FALSE(box->giftTop->activeSelf());
    EXPECT_EQ(box->giftAmountText->text, "x30");
}

}  // namespace
}  // namespace Tessary::Glyphfall
