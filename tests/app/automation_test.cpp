#include <gtest/gtest.h>

#include <sstream>

#include "app/automation.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/graphic.h"
#include "platform/input.h"
#include "platform/time.h"
#include "support/engine_fixture.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::EngineTest;

class AutomationTest : public EngineTest {
protected:
    void TearDown() override {
        Application::ClearQuit();
        EngineTest::TearDown();
    }
    int RunText(const std::string& text, AutomationHooks hooks = {}) {
        std::string error;
        auto commands = AutomationScript::Parse(text, error);
        EXPECT_TRUE(commands) << error;
        if (!commands) return -1;
        AutomationScript script(std::move(hooks), out);
        return script.Run(*commands);
    }
    std::ostringstream out;
};

TEST_F(AutomationTest, BadLinesAreRefusedBeforeAnythingRuns) {
    struct Case { const char* text; const char* fragment; };
    const Case cases[] = {
        {"frames 2\nfly away", "line 2: unknown command: fly"},
        {"tap 10", "line 1: wrong number of arguments for tap"},
        {"wait -1", "wait needs seconds"},
        {"drag 0 0 10 x", "argument 4 of drag is not a number"},
        {"select-cells 0 0 1.5 2", "argument 3 of select-cells"},
        {"key home", "unknown key: home"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(AutomationScript::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    std::string error;
    auto ok = AutomationScript::Parse("# comment\n\nframes 3\r\nstate\n", error);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[1].line, 4);
}

TEST_F(AutomationTest, TimeAdvancesAtSixtyFramesASecond) {
    EXPECT_EQ(RunText("wait 0.5\nframes 3\n"), 0);
    EXPECT_EQ(Time::frameCount, 33);
    EXPECT_EQ(out.str(), "{\"line\":1,\"command\":\"wait\",\"ok\":true}\n{\"line\":2,\"command\":\"frames\",\"ok\":true}\n");
}

TEST_F(AutomationTest, PressClicksTheNamedActiveButtonOnly) {
    Object& a = Object::Create("playButton");
    int clicks = 0;
    a.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
    Object& hidden = Object::Create("hiddenButton");
    hidden.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
    hidden.SetActive(false);
    EXPECT_EQ(RunText("press playButton\npress hiddenButton\nframes 5\n"), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(out.str().find("\"line\":2,\"command\":\"press\",\"ok\":false,\"error\":\"no active button named hiddenButton\""),
              std::string::npos);
    EXPECT_EQ(Time::frameCount, 1) << "the script stops at the failed line";
}

TEST_F(AutomationTest, StateAndQuitUseTheHooks) {
    AutomationHooks hooks;
    hooks.state = [] { return std::string("{\"screen\":\"main\"}"); };
    EXPECT_EQ(RunText("state\nquit\nframes 100\n", hooks), 0);
    EXPECT_NE(out.str().find("\"state\":{\"screen\":\"main\"}"), std::string::npos);
    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_EQ(Time::frameCount, 0);
}

TEST_F(AutomationTest, BoardCommandsWithoutABoardFail) {
    EXPECT_EQ(RunText("select كتاب\n"), 2);
    EXPECT_NE(out.str().find("no board in this scene"), std::string::npos);
}

TEST_F(AutomationTest, SolveDragsEveryRemainingWord) {
    std::vector<std::string> remaining{"a", "b"};
    int drags = 0;
    AutomationHooks hooks;
    hooks.remainingWords = [&] { return remaining; };
    hooks.wordDrag = [&](const std::string& w) -> std::optional<std::pair<Vec2, Vec2>> {
        if (std::find(remaining.begin(), remaining.end(), w) == remaining.end()) return std::nullopt;
        return std::pair{Vec2{0, 0}, Vec2{10, 0}};
    };
    // Each drag's release "finds" the first remaining word.
    struct Finder : Component, IPointerDownHandler, IPointerUpHandler {
        std::vector<std::string>* words;
        int* count;
        void OnPointerDown(PointerEventData&) override {}
        void OnPointerUp(PointerEventData&) override {
            if (!words->empty()) words->erase(words->begin());
            ++*count;
        }
    };
    Object& board = Object::Create("board");
    board.transform().StretchToParent();
    board.AddComponent<Image>();
    auto& finder = board.AddComponent<Finder>();
    finder.words = &remaining;
    finder.count = &drags;
    EXPECT_EQ(RunText("solve\n", hooks), 0);
    EXPECT_TRUE(remaining.empty());
    EXPECT_EQ(drags, 2);
}

}  // namespace
}  // namespace Tessary::Glyphfall
