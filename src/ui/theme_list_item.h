#pragma once
// One row of the theme list: the theme's picture and name, a border that marks the active
// theme, and a lock with the level that unlocks it. Its button reports the row's Index and
// Data through OnListItemClicked.
//
//   Setup(theme, unlockLevel)   picture, name in the current language, lock shown when locked
//   SetSelected(isSelected)     border in the selected or the normal colour

#include <any>
#include <functional>

#include "platform/button.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/graphic.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/theme.h"

namespace Tessary::Glyphfall {

class ThemeListItem : public Component {
public:
    // The clickable list item.
    int Index = 0;
    std::any Data;
    std::function<void(int index, const std::any& data)> OnListItemClicked;

    Ref<Image> themeImage;
    Ref<Text> themeNameText;
    Ref<Image> borderImage;
    Color borderNormalColor = Color::White();
    Color borderSelectedColor = Color::White();
    Ref<Object> lockedContainer;
    Ref<Text> UnlockLevel;

    // "مستوي N", the caption of the unlock level in both languages.
    static std::string UnlockLevelText(int unlockLevel);

    void Setup(const Theme& theme, int unlockLevel);
    void SetSelected(bool isSelected);
    // What the row's button does.
    void OnClicked();

    void Awake() override;

private:
    Subscription clickSubscription;
};

}  // namespace Tessary::Glyphfall
