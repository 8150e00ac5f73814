// Shapes that must keep their shape whatever rectangle they are given: a coin flying from a wide
// badge, a progress bar at any value.

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/slider.h"
#include "support/engine_fixture.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class RoundShapesTest : public Testing::EngineTest {};

TEST_F(RoundShapesTest, ACoinStaysADiscInAnyRectangle) {
    Object& layer = Object::Create("layer");
    layer.transform().sizeDelta = {1080, 1920};
    Object& coin = CoinPrefab(80)(layer);
    Engine::Step(Engine::kHeadlessStep);
    for (Vec2 size : {Vec2{180, 90}, Vec2{76, 76}, Vec2{40, 150}}) {
        coin.transform().sizeDelta = size;  // what a flight does to it
        Engine::Step(Engine::kHeadlessStep);
        std::vector<Image*> parts;
        coin.GetComponentsInChildren<Image>(parts, true);
        ASSERT_FALSE(parts.empty());
        for (Image* part : parts) {
            const Rect r = part->transform().rect();
            EXPECT_FLOAT_EQ(r.width, r.height) << size.x << "x" << size.y;
            EXPECT_FLOAT_EQ(part->cornerRadius * 2, r.width);
            EXPECT_LE(r.width, std::min(size.x, size.y));
        }
    }
}

// The fill shows the bar's own rounded shape, cut at the value: nothing at 0, and the shape
// never squeezes into a sliver near it.
TEST_F(RoundShapesTest, AProgressBarFillKeepsTheBarsShapeAndShowsNothingAtZero) {
    Object& layer = Object::Create("layer");
    layer.transform().sizeDelta = {1080, 1920};
    for (Slider::Direction direction : {Slider::Direction::RightToLeft, Slider::Direction::LeftToRight}) {
        Slider& bar = BuildProgressBar(layer, "Bar", {600, 40});
        bar.direction = direction;
        const Rect track = bar.transform().WorldRect();
        for (float value : {0.0f, 0.02f, 0.5f, 1.0f}) {
            bar.SetValue(value);
            Engine::Step(Engine::kHeadlessStep);
            Object* shape = bar.GetObject().Find("Fill/Shape");
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(shape->transform().WorldRect(), track) << "the fill is drawn at the bar's shape";
            const Rect shown = bar.fillRect->WorldRect();
            EXPECT_NEAR(shown.width, track.width * value, 0.5f);
            const bool fromRight = direction == Slider::Direction::RightToLeft;
            EXPECT_NEAR(fromRight ? shown.x + shown.width : shown.x, fromRight ? track.x + track.width : track.x, 0.5f);
        }
        bar.GetObject().Destroy();
        Engine::Step(Engine::kHeadlessStep);
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall
