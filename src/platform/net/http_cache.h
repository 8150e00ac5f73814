#pragma once
// The HTTP client's disk cache: one file per address in <persistent data>/http_cache/, named
// by the SHA-256 of the address (never by the address itself).
//
// An entry file is a header block, a blank line and the body, byte for byte:
//
//   HTTP/1.1 200
//   X-Cache-Url: https://host/arpic/57.png
//   X-Cache-Stored: 1735000000          (Unix seconds)
//   X-Cache-Body-Length: 1234
//   Content-Type: text/plain            (the response headers worth keeping)
//   ETag: "…"
//                                       (the blank line: the first blank line of the file)
//   <body>
//
// Header lines use LF and are never blank, so a reader that splits the file at LF finds the
// body after the first blank piece. Entries are written to a temporary file and renamed over
// the old one, so a crash never leaves half an entry; an entry whose body length does not match
// its header is treated as damaged and removed when read.
//
// Upkeep (StartUpkeep) removes entries older than a maximum age, then the oldest entries
// until the folder fits a size bound; it runs on a worker thread so no frame waits for it.
// Other methods are for the main thread; the upkeep only ever deletes whole files, which
// readers see as a miss.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/web_request.h"

namespace Tessary {

struct HttpCacheEntry {
    std::string url;
    long status = 200;
    WebHeaders headers;        // the stored response headers
    std::int64_t storedAt = 0; // Unix seconds; Store sets it when left at 0
    std::string body;

    std::string Header(std::string_view name) const;  // "" when absent
};

struct HttpCacheUpkeepReport {
    int removedByAge = 0;
    int removedBySize = 0;
    std::uintmax_t bytesRemoved = 0;
    std::uintmax_t bytesLeft = 0;
};

class HttpCache {
public:
    static constexpr const char* kFolderName = "http_cache";

    explicit HttpCache(std::filesystem::path folder);
    // The cache in the current persistent data folder.
    static HttpCache Default();

    const std::filesystem::path& folder() const { return folder_; }
    static std::string KeyFor(std::string_view url);
    std::filesystem::path EntryPath(std::string_view url) const;  // whether or not it exists

    bool Contains(std::string_view url) const;
    std::optional<HttpCacheEntry> Load(std::string_view url) const;
    bool Store(HttpCacheEntry entry) const;
    bool Delete(std::string_view url) const;  // true when an entry was removed
    void Clear() const;

    // Starts the upkeep on a worker thread; ignored (with a note) while one is running.
    void StartUpkeep(std::chrono::seconds maxAge, std::uintmax_t maxBytes) const;
    static bool IsUpkeepRunning();
    static std::optional<HttpCacheUpkeepReport> LastUpkeep();
    // The same work, on the calling thread; `now` is the age reference.
    HttpCacheUpkeepReport RunUpkeep(std::chrono::seconds maxAge, std::uintmax_t maxBytes,
                                    std::filesystem::file_time_type now) const;

    // The text of an entry file as a header block, blank line and body.
    static std::string Serialize(const HttpCacheEntry& entry);
    static std::optional<HttpCacheEntry> Parse(std::string_view file);

private:
    std::filesystem::path folder_;
};

}  // namespace Tessary
