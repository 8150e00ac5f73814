/*
 * Holds the theme catalogue to its rules: colour pairs must stay readable, and its lists must line
 * up. Ids and theme items are matched by position, so ColorOf finds the index of an id and reads
 * the item at that index in a theme. Contrast turns two such colours into a ratio, which the
 * colour tests compare with a minimum and also print per theme. The decoration test instead builds
 * each theme's decoration under a host object and inspects its graphics.
 */
#include "ui/theme_catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "support/engine_fixture.h"

namespace Tessary::Glyphfall {
namespace {

namespace Cat = ThemeCatalogue;

// WCAG 2.x relative luminance of an sRGB colour and the contrast ratio of two colours.
double Channel(float c) {
    const double v = c;
    // Undoes the sRGB curve, which is a straight line near black and a power above it. A channel
    // of 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The weights add up to 1, so white gives 1 and black 0. Alpha is ignored, so the result holds for
// opaque colours.
double Luminance(Color c) { return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b); }
double Contrast(Color a, Color b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Max over min makes the order of the arguments irrelevant, and 0.05 keeps the divisor above
    // zero. White on black gives 1.05 / 0.05 = 21, equal colours give 1, and a grey of 0.5 on
    // white gives 1.05 / 0.264, about 3.98, which would miss the 4.5 asked of text below.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color ColorOf(const Theme& theme, const char* id) {
    const auto ids = Cat::Ids();
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i].id == id) return theme.themeItems.at(i).color;
    // This marks the test as failed but does not stop it; the caller goes on with a default
    // colour, so a ratio reported after this message means nothing.
    ADD_FAILURE() << "no id " << id;
    return {};
}

TEST(ThemeCatalogueTest, LettersReadOnTheirTilesInEveryState) {
    struct Pair {
        const char* state;
        const char* tile;
        const char* letter;
    };
    const Pair pairs[] = {{"normal", Cat::kTileNormalBkg, Cat::kTileNormalLetter},
                          {"selected", Cat::kTileSelectedBkg, Cat::kTileSelectedLetter},
                          {"hint", Cat::kTileHintBkg, Cat::kTileHintLetter},
                          {"refused", Cat::kTileRefusedBkg, Cat::kTileRefusedLetter}};
    for (const Theme& theme : Cat::Themes()) {
        std::string line = theme.arName + ":";
        for (const Pair& p : pairs) {
            const double ratio = Contrast(ColorOf(theme, p.tile), ColorOf(theme, p.letter));
            // 4.5 is the WCAG AA minimum for normal text. EXPECT lets the loop go on, so one run
            // reports every failing theme and state.
            EXPECT_GE(ratio, 4.5) << theme.arName << " " << p.state;
            char figure[48];
            std::snprintf(figure, sizeof figure, " %s %.2f", p.state, ratio);
            line += figure;
        }
        std::printf("%s\n", line.c_str());
    }
}

TEST(ThemeCatalogueTest, CaptionsAndLabelsReadOnTheirGround) {
    for (const Theme& theme : Cat::Themes()) {
        const double button = Contrast(ColorOf(theme, Cat::kButton), ColorOf(theme, Cat::kButtonText));
        const double label = Contrast(ColorOf(theme, Cat::kBackground), ColorOf(theme, Cat::kText));
        EXPECT_GE(button, 4.5) << theme.arName;
        EXPECT_GE(label, 4.5) << theme.arName;
        std::printf("%s: button %.2f text %.2f\n", theme.arName.c_str(), button, label);
    }
}

// Selected and hinted tiles must differ in lightness, not only in hue.
TEST(ThemeCatalogueTest, SelectedAndHintedTilesDifferInLightness) {
    for (const Theme& theme : Cat::Themes()) {
        // The ratio depends on luminance alone, so two different hues of equal lightness give 1
        // and fail.
        const double ratio = Contrast(ColorOf(theme, Cat::kTileSelectedBkg), ColorOf(theme, Cat::kTileHintBkg));
        EXPECT_GE(ratio, 1.4) << theme.arName;
        std::printf("%s: selected vs hint %.2f\n", theme.arName.c_str(), ratio);
    }
}

TEST(ThemeCatalogueTest, EveryThemeFillsEveryIdAndOnlyTheFirstStartsOpen) {
    const auto ids = Cat::Ids();
    const auto themes = Cat::Themes();
    const auto levels = Cat::UnlockLevels();
    ASSERT_GE(themes.size(), 5u);
    // Levels belong to themes by position, so the two lists must be equally long.
    ASSERT_EQ(levels.size(), themes.size());
    EXPECT_EQ(levels.front(), 0);
    // Equal neighbours pass: 0, 5, 5 is sorted, 0, 10, 5 is not.
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));

    std::set<std::string> idNames, names;
    for (const ItemId& id : ids) EXPECT_TRUE(idNames.insert(id.id).second) << "duplicate id " << id.id;
    for (size_t t = 0; t < themes.size(); ++t) {
        const Theme& theme = themes[t];
        EXPECT_TRUE(names.insert(theme.name).second) << "the unlock key must be unique: " << theme.name;
        EXPECT_FALSE(theme.arName.empty());
        EXPECT_EQ(theme.isLocked, t != 0);
        ASSERT_NE(theme.listItemImage, nullptr);
        // Must stop the test on failure, because the loop below indexes the items by the position
        // of each id.
        ASSERT_EQ(theme.themeItems.size(), ids.size()) << theme.name;
        for (size_t i = 0; i < ids.size(); ++i) {
            const ThemeItem& item = theme.themeItems[i];
            // Only pictures and decorations can be absent; a colour item has no empty state to
            // check.
            if (ids[i].type == ThemeItemType::Image) {
                EXPECT_NE(item.image, nullptr) << ids[i].id;
            }
            if (ids[i].type == ThemeItemType::Decoration) {
                EXPECT_TRUE(static_cast<bool>(item.decoration)) << ids[i].id;
            }
        }
    }
}

class ThemeDecorationTest : public Testing::EngineTest {};

TEST_F(ThemeDecorationTest, DecorationsAreQuietShapesThatTakeNoInput) {
    const auto ids = Cat::Ids();
    size_t at = 0;
    while (ids[at].id != Cat::kDecoration) ++at;
    Object& host = Object::Create("host");
    for (const Theme& theme : Cat::Themes()) {
        // One index serves every theme because all of them keep their items in id order.
        Object& copy = theme.themeItems[at].decoration(host);
        EXPECT_EQ(copy.parent(), &host);
        std::vector<Graphic*> graphics;
        copy.GetComponentsInChildren(graphics, true);
        EXPECT_FALSE(graphics.empty()) << theme.name;
        for (Graphic* g : graphics) {
            // A decoration that took raycasts could catch taps meant for the controls around it.
            EXPECT_FALSE(g->raycastTarget);
            EXPECT_LT(g->color.a, 0.5f);  // never competes with the labels
        }
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall
