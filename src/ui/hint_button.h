#pragma once
// One hint button of the hint bar ("letter", "tile" or "shuffle"): a badge with the stock the
// player owns, or the price in coins when the stock is empty. Kept up to date from the game
// manager's OnHintAmountUpdated for its own id.
//
//   UpdateUI()   the badge from the current stock and the hint's cost

#include <map>
#include <optional>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/base/event.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "state/hint_info.h"

namespace Tessary::Glyphfall {

class HintButton : public Component {
public:
    std::string hintId;
    Ref<Object> costContainer;
    Ref<Text> costText;
    Ref<Object> amountContainer;
    Ref<Text> amountText;
    std::optional<HintInfo> hintInfo;  // none when the game manager has no such hint

    void UpdateUI();

    void Start() override;

private:
    Subscription hintAmountUpdated;
};

// A short note over the hint bar when a hint has nothing to show, saying why (the hint is not
// charged): it fades in, holds, and fades out. Its texts are per hint id.
class HintNote : public Component {
public:
    Ref<Text> text;
    std::map<std::string, std::string> reasons;  // hint id -> what the player is told
    float fadeSeconds = 0.2f;
    float holdSeconds = 2.2f;

    void Show(const std::string& hintId);
    bool IsShowing() const { return showing.IsRunning(); }

    void Start() override;

private:
    Routine Run();
    Subscription hintUnavailable;
    RoutineHandle showing;
};

}  // namespace Tessary::Glyphfall
