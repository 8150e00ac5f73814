/*
 * Drives the engine's widgets without a display: text wrapping, slider, vertical layout,
 * scrolling, animation, particles and text entry. Each test builds its own objects, sets them up
 * through public fields, then either calls the widget directly or queues input and steps the
 * engine by a fixed amount. Queued input takes effect during a step, so the checks come after it.
 */
#include <gtest/gtest.h>

#include "platform/engine/animator.h"
#include "platform/engine/engine.h"
#include "platform/engine/input_field.h"
#include "platform/engine/layout.h"
#include "platform/base/log.h"
#include "platform/engine/particle_system.h"
#include "platform/engine/scroll_rect.h"
#include "platform/engine/slider.h"
#include "platform/engine/text.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

class WidgetsTest : public EngineTest {};

TEST_F(WidgetsTest, TextLinesCarryTheirFirstCharacterIndex) {
    auto& text = Object::Create("t").AddComponent<Text>();
    text.fontSize = 20;  // the estimate: 10 units a character
    struct Case { const char* source; float width; std::vector<size_t> starts; };
    const Case cases[] = {
        {"aaa bbb ccc", 75, {0, 8}},         // "aaa bbb" fits in 70
        {"aaa\nbbb", 500, {0, 4}},           // explicit break
        {"abcdefghij", 45, {0, 4, 8}},       // one word wider than the box is cut
        {"", 100, {0}},                      // an empty text is one empty line
        {"سلام دنیا", 45, {0, 9}},           // UTF-8: byte index of the second word
    };
    // Starts are byte offsets into the source. At width 75 "aaa bbb" takes 70 and the next word
    // would pass the edge; the space at 7 is dropped, so line two starts at 8. In the Persian row
    // four letters of two bytes each and one space put the second word at 4 * 2 + 1 = 9.
    for (const auto& c : cases) {
        std::vector<size_t> starts;
        for (const auto& line : text.GenerateLines(c.source, c.width)) starts.push_back(line.startCharIdx);
        EXPECT_EQ(starts, c.starts) << c.source;
    }
}

TEST_F(WidgetsTest, CutWordNeverSplitsAMultiByteLetter) {
    auto& text = Object::Create("t").AddComponent<Text>();
    text.fontSize = 20;
    const std::string word = "کتابخانه";
    // At 10 units a letter, width 25 holds two letters, so the one long word has to be cut several
    // times.
    for (const auto& line : text.GenerateLines(word, 25)) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so a byte whose top two bits are 10 is
        // the middle of a letter.
        const auto lead = static_cast<unsigned char>(word[line.startCharIdx]);
        EXPECT_NE(lead & 0xC0, 0x80) << "line starts inside a letter at " << line.startCharIdx;
    }
}

TEST_F(WidgetsTest, SliderClampsAndMovesItsFill) {
    Object& o = Object::Create("slider");
    o.transform().sizeDelta = {400, 40};
    auto& slider = o.AddComponent<Slider>();
    Object& fill = o.CreateChild("fill");
    slider.fillRect = &fill.transform();
    slider.minValue = 0;
    slider.maxValue = 20;
    slider.direction = Slider::Direction::RightToLeft;
    float notified = -1;
    slider.onValueChanged.AddListener([&](float v) { notified = v; });
    // 5 on a scale of 0 to 20 is a quarter. From right to left the fill covers the right quarter,
    // so its left anchor is 1 - 0.25 = 0.75 and its width 400 * 0.25 = 100.
    slider.SetValue(5);
    EXPECT_FLOAT_EQ(notified, 5);
    EXPECT_FLOAT_EQ(fill.transform().anchorMin.x, 0.75f);
    EXPECT_FLOAT_EQ(fill.transform().rect().width, 100);
    slider.SetValue(99);
    EXPECT_FLOAT_EQ(slider.value(), 20);
    // -1 lies outside the slider's range, so it can remain here only if the listener was not
    // called.
    notified = -1;
    slider.SetValueWithoutNotify(3);
    EXPECT_FLOAT_EQ(notified, -1);
}

TEST_F(WidgetsTest, VerticalLayoutStacksActiveChildrenFromTheTop) {
    Object& list = Object::Create("list");
    list.transform().sizeDelta = {600, 1000};
    auto& layout = list.AddComponent<VerticalLayoutGroup>();
    layout.spacing = 10;
    layout.paddingTop = 20;
    Object& a = list.CreateChild("a");
    a.transform().sizeDelta = {0, 100};
    Object& hidden = list.CreateChild("hidden");
    hidden.transform().sizeDelta = {0, 100};
    hidden.SetActive(false);
    Object& b = list.CreateChild("b");
    b.AddComponent<LayoutElement>().preferredHeight = 50;
    Object& free = list.CreateChild("free");
    free.AddComponent<LayoutElement>().ignoreLayout = true;
    free.transform().anchoredPosition = {7, 7};
    layout.LayoutNow();
    // Top edge of the list is at y = 500.
    EXPECT_FLOAT_EQ(a.transform().position().y, 480);
    // Below the top edge come 20 of padding, a's 100 and one spacing of 10: 500 - 20 - 100 - 10 =
    // 370. The inactive child takes neither height nor spacing.
    EXPECT_FLOAT_EQ(b.transform().position().y, 370);
    EXPECT_FLOAT_EQ(b.transform().rect().width, 600);
    EXPECT_EQ(free.transform().anchoredPosition, (Vec2{7, 7}));
    // One gap for two stacked children: 180 in all. The child that ignores the layout adds
    // nothing.
    EXPECT_FLOAT_EQ(layout.ContentHeight(), 20 + 100 + 10 + 50);
}

TEST_F(WidgetsTest, ScrollViewDragStaysInsideTheContent) {
    Object& view = Object::Create("view");
    view.transform().sizeDelta = {500, 500};
    view.AddComponent<Image>();
    auto& scroll = view.AddComponent<ScrollRect>();
    Object& content = view.CreateChild("content");
    // Anchored and pivoted at the view's top edge, the content starts at y = 0 and its y grows as
    // it moves up. It can travel 1500 - 500 = 1000.
    content.transform().anchorMin = {0, 1};
    content.transform().anchorMax = {1, 1};
    content.transform().pivot = {0.5f, 1};
    content.transform().sizeDelta = {0, 1500};
    scroll.content = &content.transform();
    Input::QueuePointerDown({540, 960});
    Input::QueuePointerMove({540, 760});  // drag up by 200: content moves up
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FLOAT_EQ(content.transform().anchoredPosition.y, 200);
    // Far beyond the end: unclamped, the drag would carry the content up by 5960. The frames after
    // the release give the content time to settle.
    Input::QueuePointerMove({540, -5000});
    Input::QueuePointerUp({540, -5000});
    Engine::StepFrames(120);
    EXPECT_FLOAT_EQ(content.transform().anchoredPosition.y, 1000) << "held at the bottom end";
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0);
}

TEST_F(WidgetsTest, AnimatorPlaysItsTriggerToTheEnd) {
    Object& o = Object::Create("busy");
    auto& animator = o.AddComponent<Animator>();
    animator.AddClip("Show", 0.5f, [](Object& obj, float t) { obj.transform().localScale = {t, t}; });
    Log::Capture capture;
    animator.SetTrigger("Spin");
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "No clip for trigger 'Spin'"));
    animator.SetTrigger("Show");
    // Fifteen frames bring the half-second clip to its middle, about 1/60 second a frame. A frame
    // moves t by about 0.033, so the tolerance of 0.02 notices a count that is one frame off.
    Engine::StepFrames(15);
    EXPECT_NEAR(o.transform().localScale.x, 0.5f, 0.02f);
    // Fifteen of these frames finish the clip; the others show that the scale stays at its end
    // value.
    Engine::StepFrames(30);
    EXPECT_FLOAT_EQ(o.transform().localScale.x, 1);
    EXPECT_FALSE(animator.IsPlaying());
}

TEST_F(WidgetsTest, ParticleBurstDiesOut) {
    auto& ps = Object::Create("fx").AddComponent<ParticleSystem>();
    ps.burstCount = 40;
    ps.seed = 7;
    ps.Play();
    // The whole burst exists right after Play, before the engine has stepped.
    EXPECT_EQ(ps.particles().size(), 40u);
    Engine::StepSeconds(1.5f);
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(WidgetsTest, InputFieldTakesTypedTextWhenFocused) {
    Object& o = Object::Create("field");
    o.transform().sizeDelta = {400, 100};
    o.AddComponent<Image>();
    auto& field = o.AddComponent<InputField>();
    field.characterLimit = 4;
    std::string ended;
    field.onEndEdit.AddListener([&](const std::string& s) { ended = s; });
    Input::QueueText("ignored");  // nothing focused yet
    Input::QueuePointerDown({540, 960});
    Input::QueuePointerUp({540, 960});
    // Five characters against a limit of four: the last digit is refused, leaving "کد۱۲", and
    // Backspace takes off the "۲". Each character here is two bytes in UTF-8, so limit and
    // Backspace must count characters, not bytes. Return then ends the edit and drops the focus.
    Input::QueueText("کد۱۲۳");
    Input::QueueKeyDown(KeyCode::Backspace);
    Input::QueueKeyDown(KeyCode::Return);
    // One step handles the whole queue in the order it was filled; the first text arrives before
    // the tap gives focus and is lost.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(field.text(), "کد۱");
    EXPECT_EQ(ended, "کد۱");
    EXPECT_FALSE(field.isFocused());
}

}  // namespace
}  // namespace Tessary
