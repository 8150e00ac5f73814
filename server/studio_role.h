#pragma once
// The studio's configuration host, under /studio/: the promotion wall "wall.json" and the
// pictures it names. They come from a folder when one is given (served like the content
// host: nothing outside it), otherwise from the database, where the admin commands
// `wall set` and `media add` put them. Without a wall the document is an empty list.

#include <filesystem>
#include <optional>
#include <string>

#include "content_host.h"
#include "http_server.h"
#include "storage.h"

namespace Tessary::Server {

class StudioRole {
public:
    // `folder` empty: serve from the database.
    StudioRole(Storage& storage, std::filesystem::path folder);
    bool Ready() const { return ready_; }
    void Register(HttpServer& server);
    HttpResponse Handle(const HttpRequest& request);

    // Empty when `text` is a wall document the game reads, else why not.
    static std::string CheckWall(std::string_view text);
    // Names under which a picture may be stored and served: letters, digits, '-', '_', '.'.
    static bool GoodMediaName(std::string_view name);
    // A picture stored in the database, served by this role and by the house ads.
    static std::optional<HttpResponse> Media(Storage& storage, std::string_view name, bool& failed);

private:
    Storage& storage_;
    std::optional<ContentHost> folder_;
    bool ready_ = true;
};

}  // namespace Tessary::Server
