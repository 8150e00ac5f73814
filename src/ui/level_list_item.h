#pragma once
// One level button of the level list: its number, and a play icon or a lock. A locked level's
// button does not react. The three kinds read apart at a glance: a solved level carries a check,
// the next level to play is highlighted in the button colour, a locked one is muted with a lock.
//
//   Setup(levelData)   shows the level and whether it is locked (from the game manager)
//   OnClicked()        raises OnLevelItemSelected with the level

#include <functional>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class LevelData;

class LevelListItem : public Component {
public:
    Ref<Button> itemButton;
    Ref<Text> levelNumberText;
    Ref<Text> levelHintText;
    Ref<Object> playIcon;
    Ref<Object> lockedIcon;
    Ref<Object> completedIcon;  // the check of a solved level
    Ref<Object> background;     // its colour follows the theme by the level's state
    LevelData* levelData = nullptr;  // owned by the level catalogue
    std::function<void(LevelData&)> OnLevelItemSelected;

    void Setup(LevelData& level);
    void OnClicked();

    void Awake() override;

private:
    Subscription clickSubscription;
};

// A level button (square tile with number, play icon and lock) under `parent`.
LevelListItem& BuildLevelListItem(Object& parent);

}  // namespace Tessary::Glyphfall
