#include "ui/theme_list_item.h"

#include <string>

#include "lang/language_manager.h"
#include "platform/scene.h"
#include "ui/theme_manager.h"

namespace Tessary::Glyphfall {

std::string ThemeListItem::UnlockLevelText(int unlockLevel) { return "مستوي " + std::to_string(unlockLevel); }

void ThemeListItem::Awake() {
    if (Button* button = GetComponent<Button>())
        clickSubscription = button->onClick.Subscribe([this] { OnClicked(); });
}

void ThemeListItem::OnClicked() {
    if (OnListItemClicked) OnListItemClicked(Index, Data);
}

void ThemeListItem::Setup(const Theme& theme, int unlockLevel) {
    if (Image* image = themeImage.get()) image->sprite = theme.listItemImage;
    if (Text* name = themeNameText.get()) name->text = LanguageManager::IsPersian() ? theme.name : theme.arName;
    ThemeManager* themes = ThemeManager::Exists() ? ThemeManager::Instance()
                                                  : Scene::Current().FindObjectOfType<ThemeManager>(true);
    const bool locked = themes ? themes->IsThemeLocked(theme) : theme.isLocked;
    if (Object* lock = lockedContainer.get()) lock->SetActive(locked);
    if (Text* level = UnlockLevel.get()) level->text = UnlockLevelText(unlockLevel);
}

void ThemeListItem::SetSelected(bool isSelected) {
    if (Image* border = borderImage.get()) border->color = isSelected ? borderSelectedColor : borderNormalColor;
}

}  // namespace Tessary::Glyphfall
