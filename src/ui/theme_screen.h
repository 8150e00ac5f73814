#pragma once
// The theme list (screen "themes"): every theme in order with its picture, name and lock; the
// active one is marked. Tapping an open theme makes it active at once; a locked one does
// nothing. The rows come from a pool under the list's container.
//
//   Initialize()                   makes the pool (the screen manager calls it once)
//   Show(back, immediate)          back at the top of the list unless coming back, then UpdateUI
//   UpdateUI()                     rebuilds the rows from the theme manager
//   OnThemeListItemSelected(i, d)  a row's tap

#include <any>
#include <memory>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "toolkit/object_pool.h"
#include "ui/screen.h"

namespace Tessary::Glyphfall {

class ThemeListItem;

class ThemeScreen : public Screen {
public:
    Prefab themeListItemTemplate;     // an object with a ThemeListItem
    Ref<Object> themeListContainer;   // scroll content
    std::vector<int> ThemeUnlockLevels;  // the unlock level shown for each theme
    std::unique_ptr<ObjectPool> themeListItemPool;

    void Initialize() override;
    void Show(bool back, bool immediate) override;
    void UpdateUI();
    void OnThemeListItemSelected(int index, const std::any& data);

    // The rows shown, in theme order.
    const std::vector<ThemeListItem*>& Items() const { return items; }

private:
    std::vector<ThemeListItem*> items;
};

}  // namespace Tessary::Glyphfall
