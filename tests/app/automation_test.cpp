/*
 * Feeds short automation scripts to the parser and the runner, then checks the returned code, the
 * JSON lines printed and the frames stepped. Most tests pass their text through one helper, with
 * lambdas as hooks in place of the real game, and read the result back from a shared output
 * stream. A script that runs through gives 0 and a failing command ends it with 2, while an await
 * that times out still counts as ok and only reports that its condition was not met. Expected
 * frame counts are absolute, so they rely on the frame counter being zero when a test starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "app/automation.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/graphic.h"
#include "platform/input.h"
#include "platform/json.h"
#include "platform/time.h"
#include "support/engine_fixture.h"

namespace Tessary::Glyphfall {
namespace {

using Testing::EngineTest;

class AutomationTest : public EngineTest {
protected:
    // The quit request belongs to the application, not to a script, so without this reset the
    // `quit` of one test would still be set in the next.
    void TearDown() override {
        Application::ClearQuit();
        EngineTest::TearDown();
    }
    // Gives the runner's code, or -1 with a test failure when the text doesn't parse, a value that
    // can't be mistaken for the 0 and 2 the tests expect. Output is appended to `out`, so a test
    // that runs several scripts has to empty it in between.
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
        {"await", "wrong number of arguments for await"},
        {"await weather", "unknown await condition: weather"},
        {"await screen", "await screen needs a value"},
        {"await level x", "await level needs a whole number"},
        {"await board 0", "time-out in seconds > 0"},
        {"await popup end_game soon", "time-out in seconds > 0: soon"},
        {"await board 5 6", "too many arguments for await board"},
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
    // Half a second is 30 frames at sixty a second, and the 3 asked for next make 33.
    EXPECT_EQ(RunText("wait 0.5\nframes 3\n"), 0);
    EXPECT_EQ(Time::frameCount, 33);
    EXPECT_EQ(out.str(), "{\"line\":1,\"command\":\"wait\",\"ok\":true}\n{\"line\":2,\"command\":\"frames\",\"ok\":true}\n");
}

TEST_F(AutomationTest, PressClicksTheNamedActiveButtonOnly) {
    Object& a = Object::Create("playButton");
    int clicks = 0;
    a.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
    Object& hidden = Object::Create("hiddenButton");
    // Shares the counter with the visible button, so a click that reached the hidden one would
    // show as 2.
    hidden.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
    hidden.SetActive(false);
    EXPECT_EQ(RunText("press playButton\npress hiddenButton\nframes 5\n"), 2);
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(out.str().find("\"line\":2,\"command\":\"press\",\"ok\":false,\"error\":\"no active button named hiddenButton\""),
              std::string::npos);
    // The one frame comes from the press that worked; the failed press steps none and `frames 5`
    // is never reached.
    EXPECT_EQ(Time::frameCount, 1) << "the script stops at the failed line";
}

TEST_F(AutomationTest, StateAndQuitUseTheHooks) {
    AutomationHooks hooks;
    hooks.state = [] { return std::string("{\"screen\":\"main\"}"); };
    // `quit` ends the script with success, so the 100 frames after it are not run and the counter
    // stays at 0.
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
        // Both pointers refer to locals of the test and must be set before the script runs, as the
        // release handler uses them unchecked.
        std::vector<std::string>* words;
        int* count;
        void OnPointerDown(PointerEventData&) override {}
        void OnPointerUp(PointerEventData&) override {
            // Erasing from an empty vector is undefined, hence the test; a surplus release is
            // still counted, so it would show up in `drags`.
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

// The await lines printed so far, parsed.
std::vector<JsonValue> AwaitLines(const std::string& out) {
    std::vector<JsonValue> lines;
    std::istringstream in(out);
    // Lines that don't parse as JSON, or belong to another command, are skipped, so callers check
    // the number of lines as well.
    for (std::string line; std::getline(in, line);)
        if (auto parsed = JsonReader::Parse(line); parsed && (*parsed.document)["command"].AsString() == "await")
            lines.push_back(*parsed.document);
    return lines;
}

TEST_F(AutomationTest, AwaitReadsEachConditionFromTheState) {
    AutomationHooks hooks;
    hooks.state = [] {
        return std::string(R"({"screen":"game","popups":["end_game"],"level":21,"last_completed":20,)"
                           R"("catalogue_loaded":true,"board":["ab","cd"]})");
    };
    // `met` is the expected answer for the fixed state above. `level 2` against level 21 makes
    // sure numbers are compared whole and not by their first digit.
    struct Case { const char* condition; bool met; };
    const Case cases[] = {
        {"screen game", true},        {"screen main", false},          {"popup end_game", true},
        {"popup language", false},    {"no-popup internet_checker", true}, {"no-popup end_game", false},
        {"level 21", true},           {"level 2", false},              {"last_completed 20", true},
        {"last_completed 21", false}, {"catalogue", true},         {"board", true},
    };
    for (const auto& c : cases) {
        // Emptied for each case, or the lines of earlier cases would break the count of one below.
        out.str("");
        ASSERT_EQ(RunText(std::string("await ") + c.condition + " 0.05\n", hooks), 0) << c.condition;
        const auto lines = AwaitLines(out.str());
        ASSERT_EQ(lines.size(), 1u) << out.str();
        EXPECT_TRUE(lines[0]["ok"].AsBool(false)) << out.str();
        // The fallback is the opposite of what is expected, so a missing `met` field fails instead
        // of passing by default.
        EXPECT_EQ(lines[0]["met"].AsBool(!c.met), c.met) << c.condition << ": " << out.str();
        if (c.met) {
            EXPECT_EQ(lines[0]["frames"].AsInt(-1), 0) << "a condition that holds needs no frame";
        }
    }
}

TEST_F(AutomationTest, AwaitRunsFramesInRealTimeUntilAnotherThreadIsDone) {
    // The state changes when a thread finishes, after far more real time than the frames of a
    // `wait` would take.
    // The thread's time starts at the first look at the state, so the await's own clock, which
    // starts before that look, can't be shorter than the thread's sleep.
    std::atomic<bool> done{false}, asked{false};
    // Leaves its first loop only after the state hook has been called, so the join below depends
    // on the await looking at the state at least once. The flags are atomic because both threads
    // use them.
    std::thread worker([&] {
        while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        done = true;
    });
    AutomationHooks hooks;
    hooks.state = [&] {
        asked = true;
        return std::string(done ? R"({"screen":"game"})" : R"({"screen":"main"})");
    };
    const int code = RunText("await screen game 20\nstate\n", hooks);
    // Joined before any ASSERT, which would return from the test early: destroying a thread that
    // is still joinable terminates the program.
    worker.join();
    ASSERT_EQ(code, 0);
    const auto lines = AwaitLines(out.str());
    ASSERT_EQ(lines.size(), 1u) << out.str();
    EXPECT_TRUE(lines[0]["met"].AsBool(false)) << out.str();
    EXPECT_GE(lines[0]["seconds"].AsDouble(), 0.4) << out.str();
    // Holds only because the `state` command that follows steps no frame of its own.
    EXPECT_EQ(Time::frameCount, lines[0]["frames"].AsInt()) << "every frame it waited was stepped";
    EXPECT_GT(Time::frameCount, 0);
}

TEST_F(AutomationTest, AwaitGivesUpAfterItsRealTimeAndTheScriptGoesOn) {
    AutomationHooks hooks;
    hooks.state = [] { return std::string(R"({"screen":"main","popups":[],"catalogue_loaded":false})"); };
    // Two awaits time out in a row, one on an empty popup list and one on a false flag, and the
    // code is still 0.
    EXPECT_EQ(RunText("await popup internet_checker 0.3\nawait catalogue 0.05\nstate\n", hooks), 0);
    const auto lines = AwaitLines(out.str());
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_TRUE(lines[0]["ok"].AsBool(false));
    EXPECT_FALSE(lines[0]["met"].AsBool(true)) << out.str();
    EXPECT_FALSE(lines[1]["met"].AsBool(true)) << out.str();
    EXPECT_GE(lines[0]["seconds"].AsDouble(), 0.3) << out.str();
    EXPECT_NE(out.str().find("\"command\":\"state\""), std::string::npos) << "the next line still runs";
}

TEST_F(AutomationTest, AwaitBoardWaitsUntilTheBoardTakesInput) {
    int busyFrames = 5;
    AutomationHooks hooks;
    // The board is in the state from the start, so only the busy hook can hold the await back.
    hooks.state = [] { return std::string(R"({"screen":"game","board":["ab"]})"); };
    hooks.busy = [&] { return busyFrames > 0; };
    // Counting down by frames rather than by time makes the result exact: busy is true at 5, 4, 3,
    // 2 and 1, and the fifth frame brings it to 0, so the await reports 5 frames.
    hooks.afterFrame = [&] { --busyFrames; };
    EXPECT_EQ(RunText("await board 10\n", hooks), 0);
    const auto lines = AwaitLines(out.str());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0]["met"].AsBool(false)) << out.str();
    EXPECT_EQ(lines[0]["frames"].AsInt(), 5) << out.str();
}

}  // namespace
}  // namespace Tessary::Glyphfall
