#pragma once
// One hint button of the hint bar ("letter", "tile" or "shuffle"): a badge with the stock the
// player owns, or the price in coins when the stock is empty. Kept up to date from the game
// manager's OnHintAmountUpdated for its own id.
//
//   UpdateUI()   the badge from the current stock and the hint's cost

#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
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

}  // namespace Tessary::Glyphfall
