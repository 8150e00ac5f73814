#pragma once
// A label's text in both languages, kept beside the label so other components can swap them.

#include <string>

#include "platform/component.h"

namespace Tessary::Glyphfall {

enum class MarketType { GooglePlay = 1, CafeBazaar = 2 };

// The store this build is made for (the setting "market": "google_play" or "cafe_bazaar").
MarketType CurrentMarket();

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
