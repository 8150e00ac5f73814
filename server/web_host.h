#pragma once
// The web build's host: serves a folder made by scripts/web at /play/, read-only, over GET and
// HEAD, with the headers a threaded WebAssembly page needs.
//
// Paths resolve inside the folder as the content host resolves them ("/play/" is its index.html).
// Every answer is cross-origin isolated (COOP same-origin, COEP require-corp), so the page may
// use threads. A file with a precompressed twin (".br", ".gz") is sent compressed when the client
// accepts that encoding. Files whose names carry a content hash ("glyphfall.1a2b3c4d5e.wasm") are
// kept by clients for a year; the page, the service worker and the manifest are checked on every
// use, so a new build reaches players at their next visit.

#include <filesystem>
#include <string>
#include <string_view>

#include "content_host.h"
#include "http_server.h"

namespace Tessary::Server {

class WebHost {
public:
    static constexpr std::string_view kPrefix = "/play/";

    // False (with an error logged) when the folder does not exist or holds no index.html.
    bool SetFolder(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return files_.folder(); }
    void Register(HttpServer& server) const;

    static std::string ContentType(const std::filesystem::path& file);
    // True for a name with a hash segment of 8 or more hex digits before its extension.
    static bool IsHashedName(const std::string& name);
    // The encoding to send for `acceptEncoding` among the twins that exist: "br", "gzip" or "".
    static std::string PickEncoding(std::string_view acceptEncoding, bool haveBrotli, bool haveGzip);

private:
    ContentHost files_;
};

}  // namespace Tessary::Server
