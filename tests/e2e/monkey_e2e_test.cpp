#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "e2e/game_runner.h"

namespace Tessary::Testing {
namespace {

// Random taps, drags and back presses all over the canvas, with a fixed seed: the game must
// neither crash nor trip the sanitizers, and must still answer at the end.
TEST(MonkeyE2E, RandomInputNeverBreaksTheGame) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
        std::uniform_int_distribution<int> kind(0, 9);
        std::ostringstream script;
        script << kStart;
        for (int i = 0; i < 250; ++i) {
            switch (kind(rng)) {
                case 0: script << "key back\n"; break;
                case 1: case 2: script << "drag " << x(rng) << ' ' << y(rng) << ' ' << x(rng) << ' ' << y(rng) << " 6\n"; break;
                case 3: script << "wait 0.4\n"; break;
                case 4: script << "tap 540 1350\nframes 2\n"; break;  // the play button: back to a board often
                default: script << "tap " << x(rng) << ' ' << y(rng) << "\nframes 2\n"; break;
            }
        }
        script << "wait 1\nstate\nquit\n";
        GameRunner runner;
        const GameRun run = runner.Run(script.str());
        ASSERT_EQ(run.exitCode, 0) << "seed " << seed << "\n" << run.stdoutText;
        EXPECT_TRUE(run.LastState().IsObject()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace Tessary::Testing
