#pragma once
// The pages the free-coin flows send the player to: this app's page in the build's store, and
// the studio's page in the social app. Each tries the app first, then the web address; every
// address is a setting.
//
//   "app_package_id"                                    this app's package identifier
//   "store_url_cafe_bazaar", "store_url_google_play"    store web addresses, the id appended
//   "studio_page_app_link", "studio_page_url"           the studio's page: app link, web address
//   "studio_site_url"                                   the studio's web site

#include <optional>
#include <string>

#include "lang/text_switcher.h"
#include "platform/device/device_services.h"

namespace Tessary::Glyphfall {

// The intent that shows `package` in the store of `market`.
AppIntent StoreIntent(MarketType market, const std::string& package);
// The store's web page of this app for the build's store.
std::string StoreWebUrl(MarketType market);

// This app in the build's store; false when nothing could be opened.
bool OpenStorePage();
// The studio's page; false when nothing could be opened.
bool OpenStudioPage();
std::string StudioSiteUrl();

}  // namespace Tessary::Glyphfall
