#pragma once
// House ads, under /ads/: the studio's own creatives for the game's ad layer, and the count
// of what players saw of them.
//
//   GET  inventory.json  {"creatives":[{"id","kind":"banner"|"interstitial"|"rewarded",
//                         "picture","link"[,"seconds" for rewarded]}]}
//   POST events          {"creative":"id","event":"impression"|"click"|"complete"} -> {}
//                         ("complete": a rewarded or interstitial creative watched to its end)
//                         (with the backend ticket in "X-Ticket": anonymous events are not counted)
//
// Counts are kept per creative and event; `glyphfall-server stats` shows them.

#include <string>

#include "http_server.h"
#include "storage.h"

namespace Tessary::Server {

class AdsRole {
public:
    explicit AdsRole(Storage& storage) : storage_(storage) {}
    void Register(HttpServer& server);
    HttpResponse Handle(const HttpRequest& request);

    struct Creative {
        std::string id;
        std::string kind;
        std::string picture;
        std::string link;
        int seconds = 0;  // rewarded only
    };
    // Empty when the creative may be stored, else why not.
    static std::string Check(const Creative& creative);

private:
    HttpResponse Inventory();
    HttpResponse Record(const HttpRequest& request);

    Storage& storage_;
};

}  // namespace Tessary::Server
