#include "ui/main_screen.h"

#include <cmath>

#include "lang/language_manager.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "puzzle/level_data.h"
#include "state/game_manager.h"
#include "state/game_seams.h"
#include "ui/screen_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {
// Lets callers switch optional parts without a check of their own; an unset or destroyed object is
// skipped.
void SetShown(const Ref<Object>& object, bool shown) {
    if (Object* o = object.get()) o->SetActive(shown);
}
}  // namespace

std::string MainScreen::LevelCaption(int levelNumber) { return LanguageManager::LevelCaption(levelNumber); }

void MainScreen::Awake() { instance = this; }

void MainScreen::Start() {
    // A stored key is enough, whatever its value. With \"Rated\" stored and \"InstagramFollowed\"
    // not, the rate button goes and the follow button stays; with neither stored, both are left as
    // they were built.
    const KeyValueStore& store = KeyValueStore::Default();
    const bool rated = store.KeyExists("Rated");
    const bool followed = store.KeyExists("InstagramFollowed");
    if (rated || followed) {
        SetShown(RateButton, !rated);
        SetShown(FollowButton, !followed);
    }
    SetMenuLevelPicture();
    const bool persian = LanguageManager::IsPersian();
    // Both logos exist from the start and one is shown. LogoEn is the one for any language other
    // than Persian, and carries the Arabic name.
    SetShown(LogoFa, persian);
    SetShown(LogoEn, !persian);
}

// The last line sets the caption from progress alone, so the button has the right number even
// while the catalogue is still loading. Without a game manager it offers level 1.
void MainScreen::Show(bool back, bool immediate) {
    GameManager* game = GameManager::Instance();
    const int last = game ? game->LastCompletedLevel() : 0;
    Screen::Show(back, immediate);
    SetPlayButtonText();
    SetMenuLevelPicture();
    SetCaption(last == 0 ? LevelCaption(1) : LevelCaption(last + 1));
}

void MainScreen::SetPlayButtonText() {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    if (game->IsLevelLoaded) {
        SetPlayButtonTextNow();
        return;
    }
    // The callback may run after this screen is gone, so it holds a Ref and tests it rather than
    // capturing this.
    Ref<MainScreen> self(this);
    game->OnLevelsLoaded = [self] {
        if (self) self->SetPlayButtonText();
    };
}

// Call it only with a game manager present and the catalogue loaded; neither is checked here. A
// new player gets level 1 without a lookup, others get the number after their last one if the
// catalogue has it.
void MainScreen::SetPlayButtonTextNow() {
    GameManager* game = GameManager::Instance();
    const int last = game->LastCompletedLevel();
    if (last == 0) {
        SetCaption(LevelCaption(1));
        return;
    }
    LevelData* next = nullptr;
    if (!game->GetPackAndLevel(last + 1, next) || !next) {
        ShowNoMoreLevels();
        return;
    }
    SetCaption(LevelCaption(last + 1));
}

void MainScreen::SetMenuLevelPicture() {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    if (game->IsLevelLoaded) {
        SetMenuLevelPictureNow();
        return;
    }
    Ref<MainScreen> self(this);
    game->OnLevelsLoaded = [self] {
        if (self) self->SetMenuLevelPicture();
    };
}

// Has the same preconditions as SetPlayButtonTextNow. With nothing completed it looks up level 1,
// with 12 completed level 13.
void MainScreen::SetMenuLevelPictureNow() {
    GameManager* game = GameManager::Instance();
    LevelData* next = nullptr;
    if (!game->GetPackAndLevel(game->LastCompletedLevel() + 1, next) || !next) {
        ShowNoMoreLevels();
        return;
    }
    // The picture component is reached through the ILevelPicture interface; if it is unset or does
    // not implement that, the cast gives null and no picture is loaded.
    if (auto* picture = dynamic_cast<ILevelPicture*>(MenuLevelPicture.get())) picture->loadPicture(*next, true);
}

// Takes the number from the level found in the catalogue. With nothing completed it leaves the
// caption alone, which BuildMainScreen has set to level 1.
void MainScreen::SetLevelBtn() {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    const int last = game->LastCompletedLevel();
    if (last <= 0) return;
    LevelData* next = nullptr;
    if (!game->GetPackAndLevel(last + 1, next) || !next) {
        ShowNoMoreLevels();
        return;
    }
    SetCaption(LevelCaption(next->LevelNumber()));
}

void MainScreen::OnPlayButtonClicked() {
    GameManager* game = GameManager::Instance();
    if (!game) return;
    // A tap before the catalogue is built (the count document still on its way) waits for it
    // instead of being lost.
    if (!game->IsLevelLoaded) {
        game->StartNextLevel();
        return;
    }
    // The first level is started by its zero-based pack and level indices, later ones by their
    // number, counted from 1: with 12 completed, level 13 is looked up. If there is no such level,
    // the tap does nothing.
    const int last = game->LastCompletedLevel();
    if (last == 0) {
        game->StartLevel(0, 0);
        return;
    }
    LevelData* next = nullptr;
    if (game->GetPackAndLevel(last + 1, next) && next) game->StartLevel(*next);
}

// Show can come here twice in one call, once for the caption and once for the picture, so
// listeners of OnNoMoreLevels have to accept repeated calls.
void MainScreen::ShowNoMoreLevels() {
    SetShown(playButton, false);
    SetShown(AllLevelsCompleted, true);
    OnNoMoreLevels.Invoke();
}

void MainScreen::SetCaption(const std::string& caption) {
    if (Text* label = playButtonText.get()) label->text = caption;
}

}  // namespace Tessary::Glyphfall

namespace Tessary::Glyphfall {

namespace {
// The Latin logo with the game's name in the player's script under it, then the tagline.
Object& BuildLogo(Object& parent, const std::string& name, const std::string& localName, const std::string& tagline) {
    Object& logo = parent.CreateChild(name);
    // Anchored to the middle of the top edge, so the logo keeps its distance from the top on
    // screens of different height. Both logos use this same place, as only one of them is shown.
    logo.transform().anchorMin = logo.transform().anchorMax = {0.5f, 1};
    logo.transform().anchoredPosition = {0, -280};
    logo.transform().sizeDelta = {900, 280};
    Text& title = BuildLabel(logo, "Title", "Glyphfall", UiType::kTitle + 32, FontWeight::Bold, UiPalette::Ink());
    title.transform().anchoredPosition = {0, 70};
    title.transform().sizeDelta = {900, 130};
    Text& local = BuildLabel(logo, "Name", localName, UiType::kTitle, FontWeight::Bold, UiPalette::Ink());
    local.transform().anchoredPosition = {0, -30};
    local.transform().sizeDelta = {900, 100};
    Text& line = BuildLabel(logo, "Tagline", tagline, UiType::kCaption, FontWeight::Medium, UiPalette::Accent());
    line.transform().anchoredPosition = {0, -105};
    line.transform().sizeDelta = {900, 60};
    return logo;
}

Button& BuildRowButton(Object& parent, const std::string& name, const std::string& icon, const std::string& caption,
                       float x, float y) {
    return BuildIconButton(parent, name, icon, caption, {x, y}, UiMetrics::kRoundButton, CaptionPlace::Below);
}
}  // namespace

MainScreenParts BuildMainScreen(Object& canvas, bool persian) {
    Object& root = canvas.CreateChild("MainScreen");
    root.transform().StretchToParent();
    root.AddComponent<CanvasGroup>();
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Background();

    Object& logoFa = BuildLogo(root, "LogoFa", LanguageManager::kGameNameFa, "بازی کلمات");
    Object& logoAr = BuildLogo(root, "LogoEn", LanguageManager::kGameNameAr, "لعبة الكلمات");

    Object& card = root.CreateChild("LevelPictureCard");
    card.transform().anchoredPosition = {0, 130};
    // The shape of the level pictures (1024 x 700), so a picture fills its card.
    card.transform().sizeDelta = {UiMetrics::kCardWidth, std::round(UiMetrics::kCardWidth * 700 / 1024)};
    auto& cardImage = card.AddComponent<Image>();
    cardImage.color = UiPalette::Card();
    cardImage.cornerRadius = 32;
    cardImage.raycastTarget = false;
    FollowThemeColor(card, ThemeCatalogue::kCard);

    Button& play = BuildPrimaryButton(root, "playButton", MainScreen::LevelCaption(1), {0, -390}, {720, 180});
    Text& done = BuildLabel(root, "AllLevelsCompleted",
                            persian ? "همهٔ مرحله‌ها را حل کرده‌ای!" : "لقد أنهيت كل المستويات!", UiType::kBody,
                            FontWeight::Bold, UiPalette::Ink());
    done.transform().anchoredPosition = {0, -390};
    done.transform().sizeDelta = {900, 180};
    done.GetObject().SetActive(false);

    // Right to left: the first of the row stands at the right.
    const float rowY = -765, step = 190;
    Button& settings = BuildRowButton(root, "SettingsButton", "gear", persian ? "تنظیمات" : "الإعدادات", 2 * step, rowY);
    Button& themes = BuildRowButton(root, "ThemesButton", "themes", persian ? "تم‌ها" : "السمات", step, rowY);
    Button& levels = BuildRowButton(root, "LevelListButton", "level_list", persian ? "مرحله‌ها" : "المستويات", 0, rowY);
    Button& coins = BuildRowButton(root, "FreeCoinsButton", "free_coins", persian ? "سکه" : "عملات", -step, rowY);
    Button& language = BuildRowButton(root, "LanguageButton", "language", persian ? "زبان" : "اللغة", -2 * step, rowY);
    Button& rate = BuildRowButton(root, "RateButton", "star", persian ? "امتیاز" : "قيّمنا", 2 * step, -560);
    Button& follow = BuildRowButton(root, "FollowButton", "share", persian ? "دنبال کن" : "تابعنا", -2 * step, -560);

    levels.onClick.AddListener([] {
        if (ScreenManager* screens = ScreenManager::Instance()) screens->Show("levels");
    });

    auto& screen = root.AddComponent<MainScreen>();
    screen.id = "main";
    screen.showTransition.animate = true;
    screen.hideTransition.animate = true;
    screen.playButton = &play.GetObject();
    screen.playButtonText = ButtonCaption(play);
    screen.AllLevelsCompleted = &done.GetObject();
    screen.LogoFa = &logoFa;
    screen.LogoEn = &logoAr;
    screen.RateButton = &rate.GetObject();
    screen.FollowButton = &follow.GetObject();
    play.onClick.AddListener([self = Ref<MainScreen>(&screen)] {
        if (self) self->OnPlayButtonClicked();
    });
    return {screen, card, settings, themes, levels, coins, language, rate, follow};
}

}  // namespace Tessary::Glyphfall
