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
//
// A request costs one open (the kernel keeps the resolution inside the folder, symlinks
// included), one fstat and a sendfile: what was learnt of a file (its type, ETag and date, and
// a small file's bytes, sent with the headers in one write) is kept while its inode, size and
// time stay the same.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

    // The file a request path names, opened: status 200 with its descriptor, or the refusal.
    struct Opened {
        int status = 404;
        int fd = -1;  // the caller's to close
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;  // ns since the epoch
        std::string relative;
    };
    Opened Open(std::string_view path) const;

private:
    struct Facts {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0;  // ns
        std::string etag, lastModified, contentType;
        std::shared_ptr<const std::string> bytes;  // a small file's, else null
    };
    // The facts of an open file, from the cache while they hold.
    Facts Learn(const Opened& file) const;
    static constexpr std::size_t kCachedFiles = 4096;
    static constexpr std::uint64_t kSmallFile = 64 * 1024;      // kept in memory up to this size
    static constexpr std::uint64_t kCachedBytes = 64 << 20;    // and this much in all

    std::filesystem::path root_;  // canonical
    // The folder, open; opened again when the folder's path names another folder (a release
    // moved into place), looked at once a second.
    struct Root {
        int fd = -1;
        std::uint64_t device = 0, inode = 0;
        ~Root();
    };
    std::shared_ptr<const Root> OpenRoot() const;

    // Shared by the request threads; a small folder's worth of files.
    struct Cache {
        std::shared_mutex rootMutex;
        std::shared_ptr<const Root> root;
        std::int64_t rootCheckedAt = 0;  // steady ns, under rootMutex
        std::shared_mutex mutex;
        std::unordered_map<std::string, Facts> facts;
        std::uint64_t bytes = 0;  // of the small files kept
    };
    std::unique_ptr<Cache> cache_ = std::make_unique<Cache>();
};

}  // namespace Tessary::Server
