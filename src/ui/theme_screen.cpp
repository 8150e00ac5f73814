/*
 * Fills a scrolling list with one pooled row per theme and turns a tap on an unlocked row into a
 * theme switch. Initialize has to run first to make the pool; without it UpdateUI leaves the list
 * empty. Each rebuild returns the rows to the pool and sets them up again from the theme manager,
 * so the mark of the active theme follows its index.
 */
#include "ui/theme_screen.h"

#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "ui/theme_list_item.h"
#include "ui/theme_manager.h"

namespace Tessary::Glyphfall {

namespace {

ThemeManager* FindThemeManager() {
    if (ThemeManager::Exists()) return ThemeManager::Instance();
    return Scene::Current().FindObjectOfType<ThemeManager>(true);
}

}  // namespace

void ThemeScreen::Initialize() {
    Screen::Initialize();
    Object* container = themeListContainer.get();
    if (!container) {
        Log::Error("[ThemeScreen] No list container on {}; the theme list stays empty", GetObject().name());
        return;
    }
    themeListItemPool = std::make_unique<ObjectPool>(themeListItemTemplate, 1, *container, PoolBehaviour::ActiveFlag);
}

void ThemeScreen::Show(bool back, bool immediate) {
    Screen::Show(back, immediate);
    if (!back)
        if (Object* container = themeListContainer.get()) container->transform().anchoredPosition = {0, 0};
    UpdateUI();
}

void ThemeScreen::UpdateUI() {
    // The pointers are dropped first because their rows are about to go back to the pool, which
    // may hand them out for other themes.
    items.clear();
    Object* container = themeListContainer.get();
    if (!themeListItemPool || !container) return;
    themeListItemPool->ReturnAllObjectsToPool();
    ThemeManager* themes = FindThemeManager();
    if (!themes) return;

    const auto& list = themes->Themes();
    for (size_t i = 0; i < list.size(); ++i) {
        ThemeListItem* item = themeListItemPool->GetObject<ThemeListItem>(*container);
        if (!item) break;
        // Reused rows may come in a different order, so the place in the list is set explicitly.
        item->GetObject().transform().SetSiblingIndex(static_cast<int>(i));
        // A catalogue longer than the unlock table shows level 0 rather than reading past it.
        const int unlockLevel = i < ThemeUnlockLevels.size() ? ThemeUnlockLevels[i] : 0;
        item->Setup(list[i], unlockLevel);
        item->SetSelected(static_cast<int>(i) == themes->ActiveThemeIndex);
        item->Index = static_cast<int>(i);
        item->OnListItemClicked = [this](int index, const std::any& data) { OnThemeListItemSelected(index, data); };
        items.push_back(item);
    }
}

void ThemeScreen::OnThemeListItemSelected(int index, const std::any& /*data*/) {
    ThemeManager* themes = FindThemeManager();
    // An index outside the list counts as locked, so it ends here as well.
    if (!themes || themes->IsThemeLocked(index)) return;
    themes->SetActiveTheme(index);
    UpdateUI();
}

}  // namespace Tessary::Glyphfall
