/*
 * Checks that the comfort choices (text size, digits, less motion, colour-safe marks) take effect
 * at once, outlast a restart and fall back when a stored value is damaged. Choices go in through
 * the settings popup, the component or the preference store, and are read back from static
 * getters, labels and tiles. Stored choices apply once a component is created, so a test prepares
 * the store and the language first. Whatever was built before a restart belongs to the ended scene
 * and has to be built again.
 */
#include "ui/comfort_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "lang/language_manager.h"
#include "lang/rtl_text.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "puzzle/grid_letter_tile.h"
#include "puzzle/puzzle_prefabs.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class ComfortSettingsTest : public Testing::WidgetTest {
protected:
    ComfortSettings& Comfort() { return Object::Create("ComfortSettings").AddComponent<ComfortSettings>(); }

    // Ends the scene and opens the same store file again, as the next launch does.
    void Restart() {
        Engine::Shutdown();
        Preferences::CloseDefault();
        Preferences::OpenDefault(folder / "preferences.db");
        // The old canvas went with the scene, so the member must point at a new one before a
        // popup, label or tile is built on it.
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
    }

    SettingsPopup& OpenSettings() {
        SettingsPopup& popup = BuildSettingsPopup(*canvas, true);
        popup.Show();
        Engine::StepFrames(2);
        return popup;
    }

    GridLetterTile& Tile() {
        GridLetterTile* tile = PuzzlePrefabs::LetterTilePrefab(150)(*canvas).GetComponent<GridLetterTile>();
        tile->Setup(u'ب');
        return *tile;
    }

    // A body label with room to grow.
    Text& Body() {
        Text& label = BuildLabel(*canvas, "Body", "سکه 250", UiType::kBody, FontWeight::Regular, UiPalette::Ink());
        label.transform().sizeDelta = {800, 200};
        return label;
    }
};

TEST_F(ComfortSettingsTest, EverySettingChosenInThePopupTakesEffectAndOutlastsARestart) {
    Comfort();
    SettingsPopup& popup = OpenSettings();
    Text& body = Body();
    EXPECT_EQ(body.ShownFontSize(), UiType::kBody);
    EXPECT_EQ(StringExtensions::LocalDigits("250"), "۲۵۰");  // a Persian player's own digits

    popup.textSizeChoice->options[2]->Press();
    // The options count from 0 and share their numbers with DigitStyle: 2 is Arabic-Indic, 0 is
    // Latin.
    popup.digitsChoice->options[2]->Press();
    popup.reduceMotionToggle->SetToggle(true, true);
    popup.colourSafeToggle->SetToggle(true, true);
    // At once, with no restart.
    EXPECT_EQ(body.ShownFontSize(), 57);
    // The label was built with 250 and its text is not set again, so finding the new digits shows
    // that it redrew itself. The cast is unchecked and relies on BuildLabel making an RtlText.
    EXPECT_NE(static_cast<RtlText&>(body).DisplayText().find("٢٥٠"), std::string::npos);
    EXPECT_TRUE(ComfortSettings::ReduceMotion());
    EXPECT_TRUE(ComfortSettings::ColourSafe());

    Restart();
    // A scene without the component plays as designed.
    EXPECT_EQ(Text::SizeScale(), 1.0f);
    // Neither the stored Arabic-Indic choice nor Persian's own digits apply here: the static state
    // ended with the scene and did not leak into the next one.
    EXPECT_EQ(StringExtensions::Digits(), DigitStyle::Latin);
    EXPECT_FALSE(ComfortSettings::ReduceMotion());

    Comfort();
    EXPECT_EQ(Body().ShownFontSize(), 57);
    EXPECT_EQ(StringExtensions::LocalDigits("250"), "٢٥٠");
    EXPECT_TRUE(ComfortSettings::ReduceMotion());
    EXPECT_TRUE(ComfortSettings::ColourSafe());
    SettingsPopup& again = OpenSettings();
    EXPECT_EQ(again.textSizeChoice->Value(), 2);
    EXPECT_EQ(again.digitsChoice->Value(), 2);
    EXPECT_TRUE(again.reduceMotionToggle->IsOn());
    EXPECT_TRUE(again.colourSafeToggle->IsOn());

    // And back: the defaults are stored too.
    again.textSizeChoice->options[0]->Press();
    // Latin is not the default for Persian, so reading it back after the restart proves that
    // option 0 was stored; a missing value would give Persian digits.
    again.digitsChoice->options[0]->Press();
    again.reduceMotionToggle->SetToggle(false, false);
    again.colourSafeToggle->SetToggle(false, false);
    Restart();
    Comfort();
    EXPECT_EQ(ComfortSettings::TextSize(), 0);
    EXPECT_EQ(ComfortSettings::Digits(), DigitStyle::Latin);
    EXPECT_FALSE(ComfortSettings::ReduceMotion());
    EXPECT_FALSE(ComfortSettings::ColourSafe());
}

// 7 lies above the text sizes and -1 below the digit styles, so each is replaced by its default
// with one warning. The valid 1 beside them still counts: a damaged value does not reset the
// others.
TEST_F(ComfortSettingsTest, DamagedStoredValuesFallBackToTheDefaults) {
    Preferences::Default().SetInt(ComfortSettings::kTextSizeKey, 7);
    Preferences::Default().SetInt(ComfortSettings::DigitsKey(), -1);
    Preferences::Default().SetInt(ComfortSettings::kReduceMotionKey, 1);
    // Capturing starts before the component is created, because the warnings come while it loads.
    Log::Capture log;
    Comfort();
    EXPECT_EQ(ComfortSettings::TextSize(), 0);
    EXPECT_EQ(ComfortSettings::Digits(), ComfortSettings::DefaultDigits());
    EXPECT_TRUE(ComfortSettings::ReduceMotion());
    EXPECT_EQ(log.Count(LogLevel::Warning, "[ComfortSettings]"), 2);
}

// Each language starts with its own digits; a choice made in one language stays with it.
TEST_F(ComfortSettingsTest, DigitsAreKeptPerLanguageWithEachLanguagesOwnByDefault) {
    // The language is static and outlives the test, so it is put back at the end; the checks are
    // EXPECTs, which let a failing run reach that line.
    const GameLanguage before = LanguageManager::CurrentLanguage;
    struct Step {
        GameLanguage language;
        int choose;  // -1: none
        DigitStyle shown;
    };
    // The rows share one store, so their order matters. Arabic picks 2 in the third row; Persian
    // then still shows its own digits, and after Persian picks 0, Arabic still shows Arabic-Indic
    // from its earlier choice.
    const Step steps[] = {
        {GameLanguage::Persian, -1, DigitStyle::Persian},
        {GameLanguage::Arabic, -1, DigitStyle::Latin},
        {GameLanguage::Arabic, 2, DigitStyle::ArabicIndic},
        {GameLanguage::Persian, -1, DigitStyle::Persian},
        {GameLanguage::Persian, 0, DigitStyle::Latin},
        {GameLanguage::Arabic, -1, DigitStyle::ArabicIndic},
        {GameLanguage::Persian, -1, DigitStyle::Latin},
    };
    for (const Step& step : steps) {
        // The language comes first because both the key and the default that the new component
        // loads depend on it.
        LanguageManager::CurrentLanguage = step.language;
        Restart();
        ComfortSettings& comfort = Comfort();
        if (step.choose >= 0) comfort.SetDigits(static_cast<DigitStyle>(step.choose));
        EXPECT_EQ(ComfortSettings::Digits(), step.shown) << static_cast<int>(step.language) << " " << step.choose;
        EXPECT_EQ(StringExtensions::Digits(), step.shown);
    }
    LanguageManager::CurrentLanguage = before;
}

// Colour-safe tiles: each look has its own shape, and a change of the setting shows at once.
TEST_F(ComfortSettingsTest, ColourSafeTilesWearOneMarkPerLook) {
    ComfortSettings& comfort = Comfort();
    using Mark = GridLetterTile::Mark;
    struct Case {
        const char* look;
        std::function<void(GridLetterTile&)> show;
        Mark mark;
    };
    // Selected outranks hinted: the fourth case sets both and expects the selected mark alone.
    const Case cases[] = {
        {"normal", [](GridLetterTile&) {}, Mark::None},
        {"selected", [](GridLetterTile& t) { t.SetSelected(true, false); }, Mark::Selected},
        {"hinted", [](GridLetterTile& t) { t.ShowHint(false); }, Mark::Hinted},
        {"hinted, then selected", [](GridLetterTile& t) { t.ShowHint(false); t.SetSelected(true, false); }, Mark::Selected},
        {"refused", [](GridLetterTile& t) { t.Shake(); }, Mark::Refused},
    };
    for (bool safe : {false, true}) {
        comfort.SetColourSafe(safe);
        for (const Case& c : cases) {
            GridLetterTile& tile = Tile();
            c.show(tile);
            // With the setting off a refused tile expects None, with it on Refused; the checks
            // below allow just the matching mark to be active.
            const Mark expected = safe ? c.mark : Mark::None;
            EXPECT_EQ(tile.ShownMark(), expected) << c.look << " safe " << safe;
            EXPECT_EQ(tile.borderImage->GetObject().activeSelf(), expected == Mark::Selected) << c.look;
            EXPECT_EQ(tile.hintMark->activeSelf(), expected == Mark::Hinted) << c.look;
            EXPECT_EQ(tile.refusedMark->activeSelf(), expected == Mark::Refused) << c.look;
            // The border shows because the face draws in from it.
            EXPECT_EQ(tile.bkgImage->transform().sizeDelta.x < 0, expected == Mark::Selected) << c.look;
        }
    }

    comfort.SetColourSafe(false);
    GridLetterTile& hinted = Tile();
    hinted.ShowHint(false);
    // The tile was hinted while the setting was off, so its mark can only come from a repaint on
    // the change.
    comfort.SetColourSafe(true);
    EXPECT_TRUE(hinted.hintMark->activeSelf());
    // The refused mark goes with the refused look when the shake ends.
    hinted.Shake();
    EXPECT_TRUE(hinted.refusedMark->activeSelf());
    Engine::StepSeconds(1);
    EXPECT_FALSE(hinted.refusedMark->activeSelf());
    EXPECT_TRUE(hinted.hintMark->activeSelf());
}

// Less motion: a refused word's tiles and an already found word's tiles stand still and dim for
// a moment instead of shaking or twisting.
TEST_F(ComfortSettingsTest, WithLessMotionShakesAndTwistsBecomeShortFades) {
    ComfortSettings& comfort = Comfort();
    struct Case {
        const char* effect;
        std::function<void(GridLetterTile&)> start;
    };
    const Case cases[] = {{"shake", [](GridLetterTile& t) { t.Shake(); }}, {"twist", [](GridLetterTile& t) { t.Twist(); }}};
    for (bool still : {false, true}) {
        comfort.SetReduceMotion(still);
        for (const Case& c : cases) {
            GridLetterTile& tile = Tile();
            const Vec2 rest = tile.transform().anchoredPosition;
            c.start(tile);
            float moved = 0, dimmest = 1;
            for (int frame = 0; frame < 60; ++frame) {
                Engine::StepFrames(1);
                // Takes the larger of sideways shift and rotation, so one number serves the shake
                // and the twist alike.
                moved = std::max({moved, std::abs(tile.transform().anchoredPosition.x - rest.x),
                                  std::abs(tile.transform().localRotation)});
                dimmest = std::min(dimmest, tile.CG()->alpha);
            }
            // Full motion must pass 1 and not dim below 0.6; less motion must stay within 1 and
            // dim below 0.6. Both must be back at full alpha and the starting x within the 60
            // frames.
            EXPECT_EQ(moved > 1, !still) << c.effect;
            EXPECT_EQ(dimmest < 0.6f, still) << c.effect;
            EXPECT_FLOAT_EQ(tile.CG()->alpha, 1) << c.effect;
            EXPECT_FLOAT_EQ(tile.transform().anchoredPosition.x, rest.x) << c.effect;
        }
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall
