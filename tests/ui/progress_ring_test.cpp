#include "ui/progress_ring.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

class ProgressRingTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Object& ring = Object::Create("ring");
        first = &ring.CreateChild("first_half").transform();
        second = &ring.CreateChild("second_half").transform();
        progress = &ring.AddComponent<ProgressRing>();
        progress->firstHalf = first;
        progress->secondHalf = second;
    }
    Transform* first = nullptr;
    Transform* second = nullptr;
    ProgressRing* progress = nullptr;
};

TEST_F(ProgressRingTest, HalvesTurnFrom180ToZeroOneAfterTheOther) {
    struct Case {
        float percent, firstAngle, secondAngle;
    };
    // Each half covers 50 %, so its angle drops 3.6 degrees per percent: at 0.25 the first is at
    // 180 - 90 = 90, and at 0.75 it is done while the second stands at 90. Values outside 0 to 1
    // act like the nearest end.
    const Case cases[] = {
        {0, 180, 180}, {0.25f, 90, 180}, {0.5f, 0, 180}, {0.75f, 0, 90},
        {1, 0, 0},     {-0.5f, 180, 180}, {3, 0, 0},
    };
    for (const Case& c : cases) {
        // An uneven scale, so that a reset to a uniform one would show.
        first->localScale = {1, 2};
        progress->SetProgress(c.percent);
        EXPECT_FLOAT_EQ(first->localRotation, c.firstAngle) << c.percent;
        EXPECT_FLOAT_EQ(second->localRotation, c.secondAngle) << c.percent;
        EXPECT_EQ(first->localScale, (Vec2{1, 2})) << "only the angle changes";
    }
}

TEST_F(ProgressRingTest, StartsEmptyUnlessAlreadySet) {
    // An arbitrary angle that start-up has to replace with 180.
    first->localRotation = 12;
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(first->localRotation, 180);
    EXPECT_EQ(second->localRotation, 180);

    Object& other = Object::Create("other");
    auto& early = other.AddComponent<ProgressRing>();
    early.firstHalf = &other.CreateChild("a").transform();
    early.SetProgress(0.5f);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(early.firstHalf->localRotation, 0) << "start must not undo a value set before it";
}

TEST_F(ProgressRingTest, FillImageAndBadInput) {
    Image& fill = first->GetObject().AddComponent<Image>();
    progress->fillImage = &fill;
    progress->SetProgress(0.3f);
    EXPECT_EQ(fill.type, Image::Type::Filled);
    EXPECT_EQ(fill.fillMethod, Image::FillMethod::Radial360);
    EXPECT_FLOAT_EQ(fill.fillAmount, 0.3f);

    Log::Capture capture;
    // NaN passes through ordinary range comparisons, so it needs its own handling: it logs a
    // warning and counts as 0. The earlier 0.3 makes that reset visible.
    progress->SetProgress(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[ProgressRing]"));
    EXPECT_EQ(first->localRotation, 180);
    EXPECT_EQ(fill.fillAmount, 0);
}

}  // namespace
}  // namespace Tessary
