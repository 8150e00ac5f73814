#pragma once
// What a language switch asks of components in the layers above: the reminders are written
// again in the new language, the game's busy indicator covers the reload, and a first start
// looks for a saved game to restore. Each is found in the scene and skipped when absent.

#include <functional>

#include "platform/engine/animator.h"
#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

class IReminderSchedule {
public:
    virtual ~IReminderSchedule() = default;
    virtual void SetupNotifications(bool persian) = 0;
};

class IBusyIndicatorHost {
public:
    virtual ~IBusyIndicatorHost() = default;
    virtual Ref<Animator> BusyIndicatorAnimator() const = 0;
};

class ISavedGameCheck {
public:
    virtual ~ISavedGameCheck() = default;
    virtual void CheckForSavedData(std::function<void()> found, std::function<void()> none) = 0;
};

}  // namespace Tessary::Glyphfall
