#include <gtest/gtest.h>

#include <string>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

// The settings popup's card stands at the canvas centre; its two comfort switches sit at the
// card's left, 90 and 230 units below the centre; a tap on a switch's right half turns it on.
const std::string kChooseEverything = kStart +
                                      "press SettingsButton\nwait 1\npress TextSize2\npress Digits1\n"
                                      "tap 370 1050\ntap 370 1190\nwait 0.5\nstate\nquit\n";

class ComfortE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(ComfortE2E, ComfortSettingsChosenInThePopupHoldInTheNextLaunch) {
    GameRunner runner;
    const GameRun chosen = runner.Run(kChooseEverything, {"--lang", GetParam()});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.stdoutText;
    const JsonValue& now = chosen.LastState()["comfort"];
    EXPECT_EQ(now["text_size"].AsInt(), 2) << chosen.stdoutText;
    EXPECT_EQ(now["digits"].AsString(), "persian");
    EXPECT_TRUE(now["reduce_motion"].AsBool(false)) << chosen.stdoutText;
    EXPECT_TRUE(now["colour_safe"].AsBool(false)) << chosen.stdoutText;

    const GameRun next = runner.Run("wait 3.5\npress playButton\nawait board\nstate\nquit\n", {"--lang", GetParam()});
    ASSERT_EQ(next.exitCode, 0) << next.stdoutText;
    const JsonValue& kept = next.LastState()["comfort"];
    EXPECT_EQ(kept["text_size"].AsInt(), 2);
    EXPECT_EQ(kept["digits"].AsString(), "persian");
    EXPECT_TRUE(kept["reduce_motion"].AsBool(false));
    EXPECT_TRUE(kept["colour_safe"].AsBool(false));
    // The level's title shows the level number in Persian digits, larger than designed.
    const std::string title = kept["title_text"].AsString();
    EXPECT_NE(title.find("۱"), std::string::npos) << title;
    EXPECT_EQ(title.find('1'), std::string::npos) << title;
    EXPECT_GT(kept["title_size"].AsInt(), kept["title_base_size"].AsInt()) << next.stdoutText;
}

INSTANTIATE_TEST_SUITE_P(Languages, ComfortE2E, ::testing::Values("fa", "ar"));

}  // namespace
}  // namespace Tessary::Testing
