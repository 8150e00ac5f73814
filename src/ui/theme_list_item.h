#pragma once
// One row of the theme list: the theme's picture and name, a border that marks the active
// theme, and a lock with the level that unlocks it. Its button reports the row's Index and
// Data through OnListItemClicked.
//
//   Setup(theme, unlockLevel)   picture, name in the current language, lock shown when locked,
//                               and the preview tiles in the theme's own three tile looks
//   SetSelected(isSelected)     border in the selected or the normal colour

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/button.h"
#include "platform/component.h"
#include "platform/event.h"
#include "platform/graphic.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/theme.h"
#include "ui/theme_manager.h"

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
    // Optional theme colour ids for the two borders, read from the active theme at Setup.
    std::string borderNormalColorThemeId, borderSelectedColorThemeId;
    Ref<Object> lockedContainer;
    Ref<Text> UnlockLevel;
    // Preview: tiles with letters in the normal, selected and hinted looks of the row's theme,
    // painted from the ids below (empty: left as built).
    struct Swatch {
        Ref<Image> tile;
        Ref<Text> letter;
        std::string tileId, letterId;
    };
    std::vector<Swatch> swatches;
    // The name stands in the middle of its space; a locked row lifts it by this much to make
    // room for the lock caption under it.
    float lockedNameLift = 0;

    // «از مرحلهٔ N باز می‌شود» / «يُفتح في المستوى N», under a locked theme.
    static std::string UnlockLevelText(int unlockLevel);

    void Setup(const Theme& theme, int unlockLevel);
    void SetSelected(bool isSelected);
    // What the row's button does.
    void OnClicked();

    void Awake() override;

private:
    void PaintSwatches(const Theme& theme, const ThemeManager* themes);

    Subscription clickSubscription;
    std::optional<float> nameRestY;
};

}  // namespace Tessary::Glyphfall
