#include "lang/text_switcher.h"

#include "lang/language_manager.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace Tessary::Glyphfall {

MarketType CurrentMarket() {
    const std::string market = Settings::Global().GetString("market", "cafe_bazaar");
    if (market == "google_play") return MarketType::GooglePlay;
    if (market != "cafe_bazaar") Log::Warning("[Market] Unknown market \"{}\", using cafe_bazaar", market);
    return MarketType::CafeBazaar;
}

const std::string& TextSwitcher::Current() const { return LanguageManager::IsPersian() ? PersianText : ArabicText; }

void MarketTextSwitcher::ChangeLang() {
    if (CurrentMarket() == MarketType::GooglePlay) PersianText = PlayPersianText;
    TextSwitcher::ChangeLang();
}

}  // namespace Tessary::Glyphfall
