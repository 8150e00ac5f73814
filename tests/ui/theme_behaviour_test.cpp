/*
 * Checks how colour, picture and decoration elements take their look from the theme manager, both
 * when they start and when the active theme changes. A test that needs a manager makes it before
 * its elements, then steps the engine once so that they start and apply. From then on a call to
 * SetActiveTheme must reach them at once, without a further step. Failures are judged by the
 * captured log and by a look that stays as it was.
 */
#include "ui/themable_behaviour.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "ui/theme_fixture.h"

namespace Tessary {
namespace {

using Testing::ThemeTest;

class ThemeBehaviourTest : public ThemeTest {
protected:
    // The grey given here matches none of the fixture's theme colours, so an untouched element can
    // be told from a themed one. The id must be set before the next engine step, when the element
    // starts and looks it up.
    template <class B>
    B& Element(const std::string& name, const std::string& id, bool withImage = true) {
        Object& o = Object::Create(name);
        if (withImage) o.AddComponent<Image>().color = {0.5f, 0.5f, 0.5f, 1};
        auto& b = o.AddComponent<B>();
        b.id = id;
        return b;
    }
    // A destroyed child stays in the list until the frame ends, so childCount() alone would still
    // include a decoration that has just been replaced.
    static int LiveChildren(const Object& o) {
        int n = 0;
        for (auto& c : o.children())
            if (!c->IsDestroyed()) ++n;
        return n;
    }
};

TEST_F(ThemeBehaviourTest, ColourAndPictureFollowTheActiveTheme) {
    ThemeManager& tm = MakeManager();
    auto& colour = Element<ThemeColorBehaviour>("panel", "bg");
    auto& picture = Element<ThemeImageBehaviour>("art", "pic");
    Engine::Step(Engine::kHeadlessStep);  // they apply when they start
    Image* panel = colour.GetComponent<Image>();
    Image* art = picture.GetComponent<Image>();
    EXPECT_EQ(panel->color, Red());
    // Items are matched to ids by position: "pic" is the second id, hence themeItems[1].
    EXPECT_EQ(art->sprite, tm.themes[0].themeItems[1].image);

    tm.SetActiveTheme(2);
    EXPECT_EQ(panel->color, Blue());
    EXPECT_EQ(art->sprite, tm.themes[2].themeItems[1].image);
}

TEST_F(ThemeBehaviourTest, UnknownOrMistypedIdsAreLoggedAndTheLookIsKept) {
    MakeManager();
    Log::Capture capture;
    auto& unknown = Element<ThemeColorBehaviour>("banner", "missing");
    // This id exists, so the lookup itself succeeds and it is the type check that must refuse it.
    auto& mistyped = Element<ThemeColorBehaviour>("badge", "pic");
    auto& imageAsColour = Element<ThemeImageBehaviour>("logo", "bg");
    // A sprite is set beforehand so that the last check can show it was not replaced or cleared.
    imageAsColour.GetComponent<Image>()->sprite = Sprite::FromFile("logo.png");
    Engine::Step(Engine::kHeadlessStep);

    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ThemeBehaviour] Could not find theme id \"missing\", gameObject: banner"));
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error, "[ThemeBehaviour] The theme id \"pic\" is set to type \"Image\" but we were expecting it to be \"Color\""));
    EXPECT_TRUE(capture.Contains(
        LogLevel::Error, "[ThemeBehaviour] The theme id \"bg\" is set to type \"Color\" but we were expecting it to be \"Image\""));
    const Color grey{0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(unknown.GetComponent<Image>()->color, grey);
    EXPECT_EQ(mistyped.GetComponent<Image>()->color, grey);
    EXPECT_EQ(imageAsColour.GetComponent<Image>()->sprite->path(), "logo.png");
}

TEST_F(ThemeBehaviourTest, MissingGraphicIsNamedAndApplyingDoesNothing) {
    ThemeManager& tm = MakeManager();
    Log::Capture capture;
    Element<ThemeColorBehaviour>("bare", "bg", false);
    Element<ThemeImageBehaviour>("bare_art", "pic", false);
    Engine::Step(Engine::kHeadlessStep);
    // Applying is tried twice without a graphic, at the start and again on this switch; neither
    // may crash.
    tm.SetActiveTheme(2);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "gameObject: bare"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "gameObject: bare_art"));
}

TEST_F(ThemeBehaviourTest, DisabledThemesLeaveEveryElementAlone) {
    ThemeManager& tm = MakeManager(false);
    auto& colour = Element<ThemeColorBehaviour>("panel", "bg");
    auto& deco = Element<ThemeDecorationBehaviour>("corner", "deco", false);
    Engine::Step(Engine::kHeadlessStep);
    tm.SetActiveTheme(2);
    // With themes disabled the elements never register, so the switch above has nobody to tell.
    EXPECT_EQ(tm.RegisteredCount(), 0u);
    // The extra parentheses keep the macro from splitting the colour at its commas.
    EXPECT_EQ(colour.GetComponent<Image>()->color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(deco.GetObject().childCount(), 0u);
}

TEST_F(ThemeBehaviourTest, DecorationIsReplacedNotStacked) {
    ThemeManager& tm = MakeManager();
    // A decoration is added as a child object, so its host needs no image of its own.
    auto& deco = Element<ThemeDecorationBehaviour>("corner", "deco", false);
    Engine::Step(Engine::kHeadlessStep);
    Object& host = deco.GetObject();
    ASSERT_EQ(LiveChildren(host), 1);
    Object* first = deco.instantiatedObj.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "deco_open");

    // The theme at index 0 is active at first, so each of the three entries is a real change, and
    // the last returns to a theme shown before.
    for (int index : {2, 0, 2}) {
        Object* before = deco.instantiatedObj.get();
        tm.SetActiveTheme(index);
        // The old copy is out of sight at once, gone by the frame's end.
        EXPECT_FALSE(before->activeSelf());
        // The old copy may be inspected only up to the next step, which frees it.
        EXPECT_TRUE(before->IsDestroyed());
        EXPECT_EQ(LiveChildren(host), 1);
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_EQ(host.childCount(), 1u);
        EXPECT_EQ(host.GetChild(0).name(), index == 2 ? "deco_free" : "deco_open");
    }
}

TEST_F(ThemeBehaviourTest, ElementsWithoutAThemeManagerDoNothing) {
    Log::Capture capture;
    auto& colour = Element<ThemeColorBehaviour>("panel", "bg");
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(colour.GetComponent<Image>()->color, (Color{0.5f, 0.5f, 0.5f, 1}));
    // A missing manager is a normal case for an element: it keeps its grey and logs no error of
    // its own.
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "[ThemeBehaviour]"));
}

}  // namespace
}  // namespace Tessary
