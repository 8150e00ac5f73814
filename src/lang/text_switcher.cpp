/*
 * Resolves the store and picks a label's text by language. A Play build replaces the Persian
 * wording in place, and Current() then reads it like any other.
 */
#include "lang/text_switcher.h"

#include <optional>
#include <string_view>

#include "lang/language_manager.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace Tessary::Glyphfall {

std::optional<MarketType> ParseMarket(std::string_view name) {
    // Matching is exact and case-sensitive: "google_play" and "1" give GooglePlay, "Google_Play"
    // gives none.
    if (name == "google_play" || name == "GooglePlay" || name == "1") return MarketType::GooglePlay;
    if (name == "cafe_bazaar" || name == "CafeBazaar" || name == "2") return MarketType::CafeBazaar;
    return std::nullopt;
}

MarketType CurrentMarket() {
#ifdef GLYPHFALL_MARKET
    // A build made for one store stays that store's, whatever the configuration says.
    static const MarketType built = *ParseMarket(GLYPHFALL_MARKET);
    return built;
#else
    const std::string market = Settings::Global().GetString("market", "cafe_bazaar");
    if (const auto parsed = ParseMarket(market)) return *parsed;
    Log::Warning("[Market] Unknown market \"{}\", using cafe_bazaar", market);
    return MarketType::CafeBazaar;
#endif
}

const std::string& TextSwitcher::Current() const { return LanguageManager::IsPersian() ? PersianText : ArabicText; }

void MarketTextSwitcher::ChangeLang() {
    // Overwrites PersianText itself, so the earlier wording is not kept and a repeated call
    // changes nothing more.
    if (CurrentMarket() == MarketType::GooglePlay) PersianText = PlayPersianText;
    TextSwitcher::ChangeLang();
}

}  // namespace Tessary::Glyphfall
