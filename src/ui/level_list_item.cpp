/*
 * Shows one level as a tile that is locked, current or solved, and reports a press on it. Setup
 * decides the state from the game manager's progress and sets each icon on or off; a press goes
 * through OnClicked to the OnLevelItemSelected callback with the stored level. The builder keeps
 * the tile inactive until its parts are assigned, because Awake subscribes to the button only if
 * it is already there.
 */
#include "ui/level_list_item.h"

#include <fmt/format.h>

#include "puzzle/level_data.h"
#include "lang/language_manager.h"
#include "state/game_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

void LevelListItem::Awake() {
    if (Button* button = itemButton.get()) clickSubscription = button->onClick.Subscribe([this] { OnClicked(); });
}

void LevelListItem::Setup(LevelData& level) {
    // Only the address is kept, so the level data must live as long as the item can be pressed.
    levelData = &level;
    const int number = level.LevelNumber();
    if (Text* label = levelNumberText.get()) label->text = LanguageManager::LevelCaption(number);
    if (Text* hint = levelHintText.get()) hint->text.clear();

    GameManager* game = GameManager::Instance();
    // Without progress to go by, only the first level is open.
    const bool locked = game ? game->IsLevelLocked(number) : number > 1;
    if (Button* button = itemButton.get()) button->interactable = !locked;
    if (Object* icon = playIcon.get()) icon->SetActive(!locked);
    if (Text* hint = levelHintText.get()) hint->GetObject().SetActive(!locked);
    if (Object* icon = lockedIcon.get()) icon->SetActive(locked);

    // Without a game manager this is 0: no level counts as solved, and level 1 gets the colour of
    // the next level to play.
    const int last = game ? game->LastCompletedLevel() : 0;
    const bool solved = number <= last;
    if (Object* icon = completedIcon.get()) icon->SetActive(solved);
    // Locked is tested first. With 12 levels completed and 13 open, 12 gets the card colour and a
    // check, 13 the button colour, and a locked 14 the muted one.
    if (Object* ground = background.get())
        RepaintGround(*ground, locked ? ThemeCatalogue::kMuted
                               : number == last + 1 ? ThemeCatalogue::kButton
                                                    : ThemeCatalogue::kCard);
}

void LevelListItem::OnClicked() {
    // Before Setup there is no level to report, and without a callback the press does nothing.
    if (levelData && OnLevelItemSelected) OnLevelItemSelected(*levelData);
}

LevelListItem& BuildLevelListItem(Object& parent) {
    Object& root = parent.CreateChild("LevelListItem");
    root.SetActive(false);  // the button is wired when the item wakes
    root.transform().sizeDelta = {170, 170};
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Card();
    background.cornerRadius = 32;
    FollowThemeColor(root, ThemeCatalogue::kCard);
    auto& button = AddButton(root);
    button.targetGraphic = &background;
    button.disabledColor = Color::White();  // the muted colour and the lock already say it

    // «مرحلهٔ ۱۰» on one line: the number never drops under the word.
    Text& number = BuildLabel(root, "Number", "", UiType::kBadge - 2, FontWeight::Bold, UiPalette::Ink());
    number.transform().sizeDelta = {160, 60};
    number.transform().anchoredPosition = {0, 36};
    number.horizontalOverflow = HorizontalWrapMode::Overflow;
    Text& hint = BuildLabel(root, "Hint", "", UiType::kBadge - 8, FontWeight::Regular, UiPalette::Ink());
    hint.transform().sizeDelta = {160, 40};
    hint.transform().anchoredPosition = {0, -62};

    BuildIcon(root, "PlayIcon", "play", 60, true).transform().anchoredPosition = {0, -26};
    BuildIcon(root, "LockedIcon", "lock", 64).transform().anchoredPosition = {0, -26};
    // The check sits on a small accent disc at the item's upper corner.
    Object& check = root.CreateChild("CompletedIcon");
    check.transform().sizeDelta = {52, 52};
    // The item's half width is 85 and the disc reaches 62 + 26 = 88, so it stands 3 units over the
    // edge on both sides of the corner.
    check.transform().anchoredPosition = {-62, 62};
    auto& disc = check.AddComponent<Image>();
    disc.color = UiPalette::Accent();
    disc.cornerRadius = 26;
    disc.raycastTarget = false;
    FollowThemeColor(check, ThemeCatalogue::kAccent);
    BuildIcon(check, "Check", "check_white", 34);

    auto& item = root.AddComponent<LevelListItem>();
    item.itemButton = &button;
    item.levelNumberText = &number;
    item.levelHintText = &hint;
    // The icons are found again by name, so these names must match the ones given to BuildIcon
    // above.
    item.playIcon = root.Find("PlayIcon");
    item.lockedIcon = root.Find("LockedIcon");
    item.completedIcon = &check;
    item.background = &root;
    // Every part is assigned by now, so Awake finds the button. Activating the root any earlier
    // could leave presses without a handler.
    root.SetActive(true);
    return item;
}

}  // namespace Tessary::Glyphfall
