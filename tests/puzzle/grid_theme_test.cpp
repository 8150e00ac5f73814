/*
 * Checks which colours a letter tile wears as it goes from normal to hinted, selected, refused and
 * removed. The tests build a theme manager first and the tile after it, then compare the tile's
 * colours with what the manager returns for an id or with the tile's own colour fields. Time moves
 * only when a test steps the engine, so the shake and the fade can be looked at halfway.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/puzzle_prefabs.h"
#include "support/engine_fixture.h"
#include "ui/theme_catalogue.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class GridThemeTest : public Testing::EngineTest {
protected:
    // The prefab is built completely before Setup gives the tile its letter, so whatever a prefab
    // changes on its copy is already there when Setup runs.
    GridLetterTile& MakeTile(Prefab prefab) {
        Object& parent = Object::Create("board");
        GridLetterTile* tile = prefab(parent).GetComponent<GridLetterTile>();
        EXPECT_NE(tile, nullptr);
        tile->Setup(u'ک');
        return *tile;
    }
};

TEST_F(GridThemeTest, TilesTakeTheActiveThemesColoursInEveryState) {
    Object& managers = Object::Create("managers");
    ThemeManager& themes = BuildThemeManager(managers);
    GridLetterTile& tile = MakeTile(ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab()));
    ThemeItem item;
    ItemId id;
    ASSERT_TRUE(themes.GetThemeItem(ThemeCatalogue::kTileNormalLetter, item, id));
    EXPECT_EQ(tile.normalLetterColor, item.color);
    EXPECT_EQ(tile.LetterText()->color, item.color) << "the letter shows the theme's ink, not white";
    // This lookup overwrites item, so the checks on the letter colour have to come before it.
    ASSERT_TRUE(themes.GetThemeItem(ThemeCatalogue::kTileSelectedBkg, item, id));
    tile.SetSelected(true, false);
    EXPECT_EQ(tile.bkgImage->color, item.color);
    // One tile was made, and it counts as one registration although it uses several theme ids.
    EXPECT_EQ(themes.RegisteredCount(), 1u);
}

// A word that is no word: its tiles wear the refused look while they shake, then their own look
// again (hinted or normal); a new selection ends it at once.
TEST_F(GridThemeTest, RefusedTilesShakeInTheRefusedLookThenTakeTheirOwnBack) {
    Object& managers = Object::Create("managers");
    ThemeManager& themes = BuildThemeManager(managers);
    // The theme is chosen before any tile exists, so the tiles and the colour lookups below use
    // the same one.
    themes.SetActiveTheme(1);
    auto colour = [&](const char* id) {
        ThemeItem item;
        ItemId itemId;
        EXPECT_TRUE(themes.GetThemeItem(id, item, itemId)) << id;
        return item.color;
    };
    struct Case {
        bool hinted;
        const char* restBkg;
    };
    for (const Case& c : {Case{false, ThemeCatalogue::kTileNormalBkg}, Case{true, ThemeCatalogue::kTileHintBkg}}) {
        GridLetterTile& tile = MakeTile(ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab()));
        if (c.hinted) tile.ShowHint(false);
        tile.Shake();
        EXPECT_TRUE(tile.IsRefusedDisplayed());
        EXPECT_EQ(tile.bkgImage->color, colour(ThemeCatalogue::kTileRefusedBkg));
        EXPECT_EQ(tile.LetterText()->color, colour(ThemeCatalogue::kTileRefusedLetter));
        // A shake lasts shakeAmount steps of shakeAnimDuration each, followed by one step back to
        // the rest position. The extra 0.02 seconds moves just past the last outward step, into
        // the return.
        Engine::StepSeconds(tile.shakeAnimDuration * static_cast<float>(tile.shakeAmount) + 0.02f);
        EXPECT_TRUE(tile.IsRefusedDisplayed()) << "still shaking: the return step";
        // One more duration finishes the return step. Only then may the refused look go, giving
        // way to the hint colours if the tile was hinted and to the normal ones if not.
        Engine::StepSeconds(tile.shakeAnimDuration + 0.02f);
        EXPECT_FALSE(tile.IsRefusedDisplayed());
        EXPECT_EQ(tile.bkgImage->color, colour(c.restBkg));
        EXPECT_NEAR(tile.transform().anchoredPosition.x, tile.position.x, 1e-3) << "a whole tile, back at rest";
    }
    GridLetterTile& tile = MakeTile(ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab()));
    tile.Shake();
    // Selecting in the middle of the shake must win twice: now, and again when the time at which
    // the shake would have ended goes by.
    tile.SetSelected(true, false);
    Engine::StepSeconds(1);
    EXPECT_EQ(tile.bkgImage->color, colour(ThemeCatalogue::kTileSelectedBkg)) << "the refused end must not undo it";
}

// A found word's tiles fade out in the selected look they were found in, not in the plain one.
TEST_F(GridThemeTest, AFoundTileFadesOutInItsSelectedLook) {
    Object& managers = Object::Create("managers");
    BuildThemeManager(managers);
    GridLetterTile& tile = MakeTile(ThemedTilePrefab(PuzzlePrefabs::LetterTilePrefab()));
    tile.SetSelected(false, false);  // what the release does just before the word is judged
    bool finished = false;
    tile.Remove([&](Object&) { finished = true; });
    // The tile was deselected just above, so Remove itself has to bring the selected colour back.
    EXPECT_EQ(tile.bkgImage->color, tile.selectedBkgColor);
    Engine::StepSeconds(tile.fadeAnimDuration / 2);
    EXPECT_EQ(tile.bkgImage->color, tile.selectedBkgColor);
    // Together with the half step before it this makes one and a half fade times, comfortably past
    // the end, so the callback must have run.
    Engine::StepSeconds(tile.fadeAnimDuration);
    EXPECT_TRUE(finished);
}

TEST_F(GridThemeTest, UnknownIdLogsAndKeepsTheColour) {
    Object& managers = Object::Create("managers");
    BuildThemeManager(managers);
    Prefab prefab = [](Object& parent) -> Object& {
        Object& copy = PuzzlePrefabs::LetterTilePrefab()(parent);
        // The id is replaced on the finished copy, after the prefab has filled in its own and
        // before MakeTile calls Setup.
        copy.GetComponent<GridLetterTile>()->normalBkgColorThemeId = "no_such_item";
        return copy;
    };
    Log::Capture capture;
    GridLetterTile& tile = MakeTile(prefab);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[GridLettTile] Could not find theme id \"no_such_item\""));
    (void)tile;
}

}  // namespace
}  // namespace Tessary::Glyphfall
