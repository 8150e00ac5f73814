#include <gtest/gtest.h>

#include "platform/engine/canvas.h"
#include "platform/engine/object.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

class TransformTest : public EngineTest {};

void ExpectNear(Vec2 a, Vec2 b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
}

TEST_F(TransformTest, StretchedAnchorsFollowTheParent) {
    Object& panel = Object::Create("panel");
    panel.transform().sizeDelta = {1000, 800};
    Object& child = panel.CreateChild("child");
    Transform& t = child.transform();
    t.anchorMin = {0, 0};
    t.anchorMax = {1, 0.5f};
    t.sizeDelta = {-100, 0};  // 100 narrower than the panel
    t.pivot = {0, 0};         // the size change happens away from the pivot: all on the right
    const Rect r = t.rect();
    EXPECT_FLOAT_EQ(r.width, 900);
    EXPECT_FLOAT_EQ(r.height, 400);
    // Pivot at the child's bottom-left, on the panel's bottom-left corner.
    ExpectNear(t.position(), {-500, -400});
    t.pivot = {0.5f, 0.5f};   // centred pivot: 50 in on each side
    ExpectNear(t.position(), {0, -200});
    EXPECT_FLOAT_EQ(t.rect().x, -450);
}

TEST_F(TransformTest, TopAnchoredLabelUsesNegativeY) {
    // A picture 1024 wide with its origin at its top centre: a label at x = B - 512, y = -A.
    Object& picture = Object::Create("picture");
    picture.transform().sizeDelta = {1024, 700};
    Object& label = picture.CreateChild("label");
    label.transform().anchorMin = label.transform().anchorMax = {0.5f, 1};
    label.transform().anchoredPosition = {300 - 512, -200};
    // 300 from the left edge and 200 down from the top edge of the picture.
    ExpectNear(label.transform().position(), {-512 + 300, 350 - 200});
}

TEST_F(TransformTest, ScreenPointMapsThroughScaleAndRotation) {
    Object& o = Object::Create("o");
    o.transform().sizeDelta = {100, 100};
    o.transform().anchoredPosition = {100, 0};
    o.transform().localScale = {2, 2};
    o.transform().localRotation = 90;
    // World point (100, 20) is 20 above the pivot: rotated back and unscaled it is local (10, 0).
    const Vec2 screen = Canvas::WorldToScreen({100, 20});
    ExpectNear(o.transform().ScreenPointToLocal(screen), {10, 0});
    EXPECT_TRUE(o.transform().ContainsScreenPoint(screen));
    EXPECT_FALSE(o.transform().ContainsScreenPoint(Canvas::WorldToScreen({100, 120})));
}

TEST_F(TransformTest, SetPositionRoundTripsUnderAParent) {
    Object& parent = Object::Create("p");
    parent.transform().anchoredPosition = {30, -40};
    parent.transform().localScale = {0.5f, 0.5f};
    Object& child = parent.CreateChild("c");
    child.transform().SetPosition({200, 100});
    ExpectNear(child.transform().position(), {200, 100});
    ExpectNear(child.transform().anchoredPosition, {340, 280});
}

TEST_F(TransformTest, ZeroScaleDoesNotProduceNaN) {
    Object& o = Object::Create("o");
    o.transform().localScale = {0, 0};
    const Vec2 local = o.transform().ScreenPointToLocal({10, 10});
    EXPECT_FALSE(std::isnan(local.x) || std::isnan(local.y));
}

TEST_F(TransformTest, SiblingOrderCanBeChanged) {
    Object& p = Object::Create("p");
    Object& a = p.CreateChild("a");
    Object& b = p.CreateChild("b");
    a.transform().SetAsLastSibling();
    EXPECT_EQ(&p.GetChild(0), &b);
    EXPECT_EQ(a.SiblingIndex(), 1);
}

}  // namespace
}  // namespace Tessary
