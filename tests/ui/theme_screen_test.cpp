/*
 * Builds a theme manager and a theme screen on a 1080 x 1920 canvas and checks how the two follow
 * each other. A tap on a list row sets the manager's active theme, and the screen answers with new
 * colours, sprites, borders and decoration. After changing lock data in the manager, the tests
 * call UpdateUI before they look at the rows or tap them. The current language is static and
 * shared, so the Arabic test sets its own before Make builds anything.
 */
#include "ui/theme_screen.h"

#include <gtest/gtest.h>

#include "lang/language_manager.h"
#include "support/engine_fixture.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_list_item.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class ThemeScreenTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Static state that outlives one test: set once the base fixture is up, and put back to
        // None before the base is torn down.
        LanguageManager::CurrentLanguage = GameLanguage::Persian;
    }
    void TearDown() override {
        LanguageManager::CurrentLanguage = GameLanguage::None;
        EngineTest::TearDown();
    }
    // The manager exists before the screen is built, and Initialize comes before Show. A first
    // Show argument of false means a fresh opening, and the closing step lets one frame pass
    // before a test looks at the rows.
    void Make(bool themesEnabled = true) {
        Object& managers = Object::Create("Managers");
        themes = &BuildThemeManager(managers, themesEnabled);
        Object& canvas = Object::Create("Canvas");
        canvas.transform().sizeDelta = {1080, 1920};
        screen = &BuildThemeScreen(canvas, true);
        screen->Initialize();
        screen->Show(false, true);
        Engine::Step(Engine::kHeadlessStep);
    }
    // at() throws on a bad index; a negative i becomes a huge size_t and throws too.
    ThemeListItem& Row(int i) const { return *screen->Items().at(static_cast<size_t>(i)); }
    // Presses the button component directly, so no pointer position or hit test is involved.
    void Tap(int i) { Row(i).GetComponent<Button>()->Press(); }
    // Finds the marked row by its border colour and returns -1 when no row carries it. A second
    // marked row fails the test at once, and the later index is returned.
    int SelectedRow() const {
        int selected = -1;
        for (size_t i = 0; i < screen->Items().size(); ++i) {
            ThemeListItem& r = *screen->Items()[i];
            if (r.borderImage->color == r.borderSelectedColor) {
                EXPECT_EQ(selected, -1) << "two rows marked";
                selected = static_cast<int>(i);
            }
        }
        return selected;
    }

    ThemeManager* themes = nullptr;
    ThemeScreen* screen = nullptr;
};

TEST_F(ThemeScreenTest, ListsEveryThemeWithItsLockAndTheActiveOneMarked) {
    Make();
    ASSERT_EQ(screen->Items().size(), themes->themes.size());
    const auto levels = ThemeCatalogue::UnlockLevels();
    for (int i = 0; i < static_cast<int>(themes->themes.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Row(i).Index, i);
        EXPECT_EQ(Row(i).themeNameText->text, themes->themes[static_cast<size_t>(i)].name);
        EXPECT_EQ(Row(i).themeImage->sprite, themes->themes[static_cast<size_t>(i)].listItemImage);
        EXPECT_EQ(Row(i).lockedContainer->activeSelf(), i != 0);
        // The unlock text is filled in for row 0 as well, although its lock container is hidden.
        EXPECT_EQ(Row(i).UnlockLevel->text, "از مرحلهٔ " + std::to_string(levels[static_cast<size_t>(i)]) + " باز می‌شود");
        EXPECT_EQ(Row(i).GetObject().transform().GetSiblingIndex(), i);
    }
    EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(ThemeScreenTest, ArabicShowsTheArabicNames) {
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    Make();
    EXPECT_EQ(Row(1).themeNameText->text, "ليل");
}

TEST_F(ThemeScreenTest, LockedThemeCannotBeChosenAndAnOpenOneIsAtOnce) {
    Make();
    // Theme 1 is still locked, so the tap must leave both the manager's index and the marked
    // border at 0.
    Tap(1);
    EXPECT_EQ(themes->ActiveThemeIndex, 0);
    EXPECT_EQ(SelectedRow(), 0);

    themes->UnlockTheme(1);
    screen->UpdateUI();
    Tap(1);
    EXPECT_EQ(themes->ActiveThemeIndex, 1);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_FALSE(Row(1).lockedContainer->activeSelf());
}

TEST_F(ThemeScreenTest, ThemeThatNeverStartsLockedIsChosenWithoutUnlocking) {
    Make();
    // A theme can be open in two ways: by its own isLocked flag or by an entry in unlockedThemes.
    // This test uses the flag, and choosing the theme must not add an entry.
    themes->themes[3].isLocked = false;
    screen->UpdateUI();
    EXPECT_FALSE(Row(3).lockedContainer->activeSelf());
    Tap(3);
    EXPECT_EQ(themes->ActiveThemeIndex, 3);
    EXPECT_TRUE(themes->unlockedThemes.empty());
}

TEST_F(ThemeScreenTest, ChoosingAThemeReskinsTheScreen) {
    Make();
    Image* background = screen->GetComponent<Image>();
    EXPECT_EQ(background->color, Color::FromHex("#FFF6E5"));
    themes->UnlockTheme(1);
    screen->UpdateUI();
    Tap(1);
    EXPECT_EQ(background->color, Color::FromHex("#1B1F3B"));
    // ids and a theme's themeItems run in parallel, so the position of the background id is also
    // the position of its sprite. Should the id be absent, at() throws instead of running past the
    // end.
    size_t shade = 0;
    while (themes->ids.at(shade).id != ThemeCatalogue::kBackgroundImage) ++shade;
    EXPECT_EQ(background->sprite, themes->themes[1].themeItems[shade].image);
    // The rows' borders follow the theme too: the chosen one in its accent, the others muted.
    auto itemColour = [&](const char* id) {
        // Looks the colour up through the manager after the tap, so the values belong to theme 1.
        ThemeItem item;
        ItemId itemId;
        EXPECT_TRUE(themes->GetThemeItem(id, item, itemId));
        return item.color;
    };
    EXPECT_EQ(Row(1).borderImage->color, itemColour(ThemeCatalogue::kAccent));
    EXPECT_EQ(Row(0).borderImage->color, itemColour(ThemeCatalogue::kMuted));
    // Destroyed objects are freed at the end of a frame, so one frame passes before the
    // decoration's children are counted.
    Engine::Step(Engine::kHeadlessStep);
    Object* decoration = screen->GetObject().Find("Decoration");
    ASSERT_NE(decoration, nullptr);
    ASSERT_EQ(decoration->childCount(), 1u);
    EXPECT_EQ(decoration->GetChild(0).name(), "decoration_شب");
}

TEST_F(ThemeScreenTest, ShowingAfreshScrollsToTheTopButComingBackKeepsThePlace) {
    Make();
    Transform& content = screen->themeListContainer->transform();
    // Stands for a list scrolled by 400; Show(true, ...) has to keep this offset and Show(false,
    // ...) has to clear it.
    content.anchoredPosition = {0, 400};
    screen->Show(true, true);
    EXPECT_EQ(content.anchoredPosition, (Vec2{0, 400}));
    screen->Show(false, true);
    EXPECT_EQ(content.anchoredPosition, (Vec2{0, 0}));
    EXPECT_EQ(screen->Items().size(), themes->themes.size());  // rebuilt, not added to
}

TEST_F(ThemeScreenTest, DisabledThemesStillListButNothingReskins) {
    Make(false);
    EXPECT_EQ(screen->Items().size(), themes->themes.size());
    Image* background = screen->GetComponent<Image>();
    const Color before = background->color;
    Tap(0);
    // The tap goes through a row while this call goes straight to the manager; with themes
    // disabled neither may change the background.
    themes->SetActiveTheme(2);
    EXPECT_EQ(background->color, before);
}

}  // namespace
}  // namespace Tessary::Glyphfall
