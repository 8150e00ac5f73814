/*
 * Turns the build's market and the settings into an intent and a web address, and hands both to
 * DeviceServices, which does the opening. The package identifier is read at each call, so the
 * intent and the web page name the same app. No state is kept between calls.
 */
#include "rewards/store_pages.h"

#include "platform/base/log.h"
#include "platform/base/settings.h"

namespace Tessary::Glyphfall {

namespace {
std::string PackageId() { return Settings::Global().GetString("app_package_id", "com.tessary.glyphfall"); }
}  // namespace

AppIntent StoreIntent(MarketType market, const std::string& package) {
    // The stores differ in action as well as in scheme and package: EDIT here, VIEW below.
    if (market == MarketType::CafeBazaar)
        return {"android.intent.action.EDIT", "bazaar://details?id=" + package, "com.farsitel.bazaar"};
    return {"android.intent.action.VIEW", "market://details?id=" + package, "com.android.vending"};
}

std::string StoreWebUrl(MarketType market) {
    const Settings& s = Settings::Global();
    const std::string base = market == MarketType::GooglePlay
                                 ? s.GetString("store_url_google_play", "https://play.google.com/store/apps/details?id=")
                                 : s.GetString("store_url_cafe_bazaar", "https://cafebazaar.ir/app/");
    // The identifier follows the base directly, so the setting must end in its own separator, such
    // as "id=" or "/". An empty base gives an empty address, not a bare identifier.
    return base.empty() ? base : base + PackageId();
}

bool OpenStorePage() {
    const MarketType market = CurrentMarket();
    const bool opened = DeviceServices::Current().OpenInStore(StoreIntent(market, PackageId()), StoreWebUrl(market));
    if (!opened) Log::Warning("[RateHelper] The store page could not be opened");
    return opened;
}

bool OpenStudioPage() {
    const Settings& s = Settings::Global();
    const bool opened = DeviceServices::Current().OpenStudioPage(
        s.GetString("studio_page_app_link", "instagram://user?username=velmora"),
        s.GetString("studio_page_url", "https://www.instagram.com/velmora/"));
    if (!opened) Log::Warning("[OpenURL] The studio's page could not be opened");
    return opened;
}

std::string StudioSiteUrl() { return Settings::Global().GetString("studio_site_url", "https://tessary.example/"); }

}  // namespace Tessary::Glyphfall
