#include "ui/level_list_item.h"

#include <fmt/format.h>

#include "puzzle/level_data.h"
#include "state/game_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

void LevelListItem::Awake() {
    if (Button* button = itemButton.get()) clickSubscription = button->onClick.Subscribe([this] { OnClicked(); });
}

void LevelListItem::Setup(LevelData& level) {
    levelData = &level;
    const int number = level.LevelNumber();
    if (Text* label = levelNumberText.get()) label->text = fmt::format("مستوي {0}", number);
    if (Text* hint = levelHintText.get()) hint->text.clear();

    GameManager* game = GameManager::Instance();
    // Without progress to go by, only the first level is open.
    const bool locked = game ? game->IsLevelLocked(number) : number > 1;
    if (Button* button = itemButton.get()) button->interactable = !locked;
    if (Object* icon = playIcon.get()) icon->SetActive(!locked);
    if (Text* hint = levelHintText.get()) hint->GetObject().SetActive(!locked);
    if (Object* icon = lockedIcon.get()) icon->SetActive(locked);
}

void LevelListItem::OnClicked() {
    if (levelData && OnLevelItemSelected) OnLevelItemSelected(*levelData);
}

LevelListItem& BuildLevelListItem(Object& parent) {
    Object& root = parent.CreateChild("LevelListItem");
    root.SetActive(false);  // the button is wired when the item wakes
    root.transform().sizeDelta = {170, 170};
    auto& background = root.AddComponent<Image>();
    background.color = UiPalette::Card();
    background.cornerRadius = 32;
    auto& button = root.AddComponent<Button>();
    button.targetGraphic = &background;

    Text& number = BuildLabel(root, "Number", "", UiType::kBadge, FontWeight::Bold, UiPalette::Ink());
    number.transform().sizeDelta = {160, 60};
    number.transform().anchoredPosition = {0, 38};
    Text& hint = BuildLabel(root, "Hint", "", UiType::kBadge - 8, FontWeight::Regular, UiPalette::Ink());
    hint.transform().sizeDelta = {160, 40};
    hint.transform().anchoredPosition = {0, -62};

    // Drawn marks: an accent dot for playable, a grey bar for locked.
    Object& play = root.CreateChild("PlayIcon");
    play.transform().sizeDelta = {44, 44};
    play.transform().anchoredPosition = {0, -18};
    auto& playImage = play.AddComponent<Image>();
    playImage.color = UiPalette::Accent();
    playImage.cornerRadius = 22;
    playImage.raycastTarget = false;
    Object& lock = root.CreateChild("LockedIcon");
    lock.transform().sizeDelta = {56, 40};
    lock.transform().anchoredPosition = {0, -18};
    auto& lockImage = lock.AddComponent<Image>();
    lockImage.color = UiPalette::Muted();
    lockImage.cornerRadius = 10;
    lockImage.raycastTarget = false;

    auto& item = root.AddComponent<LevelListItem>();
    item.itemButton = &button;
    item.levelNumberText = &number;
    item.levelHintText = &hint;
    item.playIcon = &play;
    item.lockedIcon = &lock;
    root.SetActive(true);
    return item;
}

}  // namespace Tessary::Glyphfall
