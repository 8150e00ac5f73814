#pragma once
// BalanceText: keeps a label showing the player's coin balance as it changes, whoever changed
// it (a video paid while a panel was open, a redeem, a purchase), not only when the panel opened.

#include <functional>
#include <string>

#include "platform/component.h"
#include "platform/ref.h"
#include "platform/text.h"

namespace Tessary::Glyphfall {

class BalanceText : public Component {
public:
    Ref<Text> label;
    std::function<std::string(int coins)> format;  // the label's text for a balance

    void OnEnable() override { shown_ = -1; }
    void Update() override;

private:
    int shown_ = -1;
};

// A balance text on the label's object, writing `format(coins)` into it.
BalanceText& FollowBalance(Text& label, std::function<std::string(int coins)> format);

}  // namespace Tessary::Glyphfall
