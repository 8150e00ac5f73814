#pragma once
// A label's text in both languages, kept beside the label so other components can swap them.

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/component.h"

namespace Tessary::Glyphfall {

enum class MarketType { GooglePlay = 1, CafeBazaar = 2 };

// The store this build is made for: the build option GLYPHFALL_MARKET when given, else the
// setting "market" ("google_play" or "cafe_bazaar"; also "GooglePlay"/"CafeBazaar", 1 or 2).
MarketType CurrentMarket();
std::optional<MarketType> ParseMarket(std::string_view name);

class TextSwitcher : public Component {
public:
    std::string PersianText;
    std::string ArabicText;

    virtual void ChangeLang() {}
    virtual void SetFont() {}
    // The text for the current language.
    const std::string& Current() const;
};

class MarketTextSwitcher : public TextSwitcher {
public:
    std::string PlayPersianText;
    void ChangeLang() override;
};

}  // namespace Tessary::Glyphfall
