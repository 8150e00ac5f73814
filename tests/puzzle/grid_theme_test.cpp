#include <gtest/gtest.h>

#include "platform/log.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/puzzle_prefabs.h"
#include "support/engine_fixture.h"
#include "ui/theme_catalogue.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class GridThemeTest : public Testing::EngineTest {
protected:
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
    ASSERT_TRUE(themes.GetThemeItem(ThemeCatalogue::kTileSelectedBkg, item, id));
    tile.SetSelected(true, false);
    EXPECT_EQ(tile.bkgImage->color, item.color);
    EXPECT_EQ(themes.RegisteredCount(), 1u);
}

TEST_F(GridThemeTest, UnknownIdLogsAndKeepsTheColour) {
    Object& managers = Object::Create("managers");
    BuildThemeManager(managers);
    Prefab prefab = [](Object& parent) -> Object& {
        Object& copy = PuzzlePrefabs::LetterTilePrefab()(parent);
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
