/*
 * Fills one row of the theme list and reports clicks on it. Setup draws the theme's picture, name,
 * lock state and swatches, and takes the border colours from the active theme. SetSelected then
 * paints the border with those colours, so it should follow Setup.
 */
#include "ui/theme_list_item.h"

#include <string>

#include "lang/language_manager.h"
#include "platform/scene.h"
#include "ui/theme_manager.h"

namespace Tessary::Glyphfall {

std::string ThemeListItem::UnlockLevelText(int unlockLevel) {
    return LanguageManager::IsPersian() ? "از مرحلهٔ " + std::to_string(unlockLevel) + " باز می‌شود"
                                        : "يُفتح في المستوى " + std::to_string(unlockLevel);
}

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
    // Without a manager there is no unlock progress to ask, so the theme's starting state decides.
    const bool locked = themes ? themes->IsThemeLocked(theme) : theme.isLocked;
    if (themes && themes->Enabled()) {
        // Leaves the given colour as it was when the id is empty, unknown or not a colour.
        auto colour = [&](const std::string& id, Color& out) {
            ThemeItem item;
            ItemId itemId;
            if (!id.empty() && themes->GetThemeItem(id, item, itemId) && itemId.type == ThemeItemType::Color)
                out = item.color;
        };
        colour(borderNormalColorThemeId, borderNormalColor);
        colour(borderSelectedColorThemeId, borderSelectedColor);
    }
    if (Object* lock = lockedContainer.get()) lock->SetActive(locked);
    if (Text* level = UnlockLevel.get()) level->text = UnlockLevelText(unlockLevel);
    if (Text* name = themeNameText.get()) {
        // The resting height is stored once, so repeated setups do not add up: with a rest of 10
        // and a lift of 20, a locked row stays at 30.
        if (!nameRestY) nameRestY = name->transform().anchoredPosition.y;
        name->transform().anchoredPosition.y = *nameRestY + (locked ? lockedNameLift : 0);
    }
    PaintSwatches(theme, themes);
}

// Swatches preview the row's own theme, not the active one, so colours come from its items, paired
// by index with the manager's ids. An id that is not found leaves the swatch unchanged.
void ThemeListItem::PaintSwatches(const Theme& theme, const ThemeManager* themes) {
    if (!themes) return;
    auto colorOf = [&](const std::string& id, Color& out) {
        for (size_t i = 0; i < themes->ids.size() && i < theme.themeItems.size(); ++i)
            if (themes->ids[i].id == id) {
                out = theme.themeItems[i].color;
                return;
            }
    };
    for (Swatch& s : swatches) {
        if (Image* tile = s.tile.get()) colorOf(s.tileId, tile->color);
        if (Text* letter = s.letter.get()) colorOf(s.letterId, letter->color);
    }
}

void ThemeListItem::SetSelected(bool isSelected) {
    if (Image* border = borderImage.get()) border->color = isSelected ? borderSelectedColor : borderNormalColor;
}

}  // namespace Tessary::Glyphfall
