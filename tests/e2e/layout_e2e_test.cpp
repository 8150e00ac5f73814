// Where the game screen's parts stand, read from the real binary with its real fonts: the board
// in its band, the picture whole, the answers on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "e2e/game_runner.h"
#include "platform/base/utf.h"

namespace Tessary::Testing {
namespace {

// The test starts on level 20 through a development option; a build without them has nothing to run.
#ifdef GLYPHFALL_DEV_BUILD
struct Box {
    double left, top, right, bottom;  // canvas units, y down from the top
};

Box ToBox(const JsonValue& r) { return {r[0].AsDouble(), r[1].AsDouble(), r[2].AsDouble(), r[3].AsDouble()}; }

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::vector<const JsonValue*> States(const GameRun& run) {
    std::vector<const JsonValue*> states;
    for (const auto& line : run.lines)
        if (line["state"].IsObject()) states.push_back(&line["state"]);
    return states;
}

class LayoutE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(LayoutE2E, LevelTwentyBoardFillsItsBandAndItsAnswersStayOnThePicture) {
    // The board comes from a worker in real time while the script runs frames as fast as it
    // can: on a loaded machine the first look may come before it, so look again. Boards are
    // random, and now and then one stands a row shorter than the tall board this looks at: deal
    // again then too.
    GameRun run;
    std::vector<const JsonValue*> states;
    for (int attempt = 0; attempt < 5; ++attempt) {
        GameRunner runner;
        run = runner.Run(kStart + "press playButton\nwait 2\nstate\nsolve\nwait 0.5\nstate\nquit\n",
                         {"--lang", GetParam(), "--set", "dev.start_on_level=20"});
        ASSERT_EQ(run.exitCode, 0) << run.stdoutText;
        states = States(run);
        ASSERT_EQ(states.size(), 2u) << run.stdoutText;
        const JsonValue& first = (*states[0])["layout"];
        if (first["tiles"].Size() > 0 && !first["busy"].AsBool(true) && (*states[0])["board"].Size() >= 8) break;
    }
    const JsonValue& start = *states[0];
    ASSERT_EQ(start["level"].AsInt(), 20) << run.stdoutText;
    const JsonValue& layout = start["layout"];

    // The band from under the found-words bar (896) to the hint bar (1690) holds the board's
    // rows whole (nine at level 20 on most boards), which sets the tile size; before, rows
    // overlapped in a shorter band and the tiles came out at 73 units, the board 513 wide.
    const int rows = static_cast<int>(start["board"].Size());
    ASSERT_GE(rows, 8);
    const int cols = static_cast<int>(ToUtf16(start["board"][0].AsString()).size());
    const double tile = layout["tile"].AsDouble();
    EXPECT_NEAR(tile, std::min({150.0, (1080.0 - 96.0) / cols, (1680.0 - 910.0) / rows}), 0.01);
    EXPECT_GT(tile, 85);
    std::map<std::pair<int, int>, Box> faces;
    Box board{1e9, 1e9, -1e9, -1e9};
    for (const auto& t : layout["tiles"].Items()) {
        const Box b = ToBox(t["rect"]);
        faces[{t["row"].AsInt(), t["col"].AsInt()}] = b;
        board = {std::min(board.left, b.left), std::min(board.top, b.top), std::max(board.right, b.right),
                 std::max(board.bottom, b.bottom)};
    }
    ASSERT_FALSE(faces.empty());
    EXPECT_GT(board.top, 896) << "under the found-words bar";
    EXPECT_LE(board.bottom, 1690) << "above the hint bar";
    EXPECT_GT(board.right - board.left, (cols - 0.5) * tile) << "every column at the full tile size";
    for (const auto& [cell, face] : faces) {
        const auto above = faces.find({cell.first + 1, cell.second});
        if (above == faces.end()) continue;
        // A clear gutter between a tile and the one on it: no overlap, no hairline.
        EXPECT_GE(face.top - above->second.bottom, 0.05 * tile) << "row " << cell.first << " col " << cell.second;
    }

    // The picture whole in its band, and every answer label of the solved level on it, apart.
    const JsonValue& solved = (*states[1])["layout"];
    const Box picture = ToBox(solved["picture"]);
    EXPECT_NEAR(picture.top, 160, 0.5);
    EXPECT_NEAR(picture.bottom, 860, 0.5);
    EXPECT_NEAR(picture.right - picture.left, 1024, 0.5);
    std::vector<std::pair<std::string, Box>> labels;
    for (const auto& l : solved["labels"].Items()) labels.emplace_back(l["text"].AsString(), ToBox(l["rect"]));
    EXPECT_EQ(labels.size(), start["level_words"].Size());
    for (size_t i = 0; i < labels.size(); ++i) {
        const Box& b = labels[i].second;
        EXPECT_TRUE(b.left >= picture.left && b.right <= picture.right && b.top >= picture.top &&
                    b.bottom <= picture.bottom)
            << labels[i].first << " leaves the picture";
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(Overlap(b, labels[j].second)) << labels[i].first << " and " << labels[j].first << " overlap";
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LayoutE2E, ::testing::Values("fa", "ar"));
#endif

}  // namespace
}  // namespace Tessary::Testing
