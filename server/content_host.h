#pragma once
// The content host role: serves the files of one content folder, read-only, over GET and HEAD.
// The folder holds the level-count document "arorvalen.json" beside the folder "arpic/" with
// the level files ("N.png", text despite the name) and pictures ("N.jpg").
//
// Request paths are resolved inside the folder only: a ".." segment, an absolute path or a
// backslash is refused with 403, as is a path whose real location (after symlinks) lies outside
// the folder; what does not exist, or is a folder, is 404. Content types come from the file's
// extension, checked against the bytes for pictures: a ".png" that holds text is served as text.
// Answers carry an ETag and Last-Modified and honour If-None-Match with 304.

#include <filesystem>
#include <string>
#include <string_view>

#include "http_server.h"

namespace Tessary::Server {

class ContentHost {
public:
    struct Resolution {
        int status = 404;              // 200 when `file` is the file to serve
        std::filesystem::path file;
    };

    // False (with an error logged) when the folder does not exist.
    bool SetFolder(const std::filesystem::path& folder);
    const std::filesystem::path& folder() const { return root_; }

    // Serves GET and HEAD under "/": the shortest prefix, so every other role's routes win.
    void Register(HttpServer& server) const;

    // `path` is the request path, already percent-decoded.
    Resolution Resolve(std::string_view path) const;
    static std::string ContentType(const std::filesystem::path& file);

private:
    std::filesystem::path root_;  // canonical
};

}  // namespace Tessary::Server
