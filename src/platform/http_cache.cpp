/*
 * Keeps HTTP responses on disk, one file per address, named by the SHA-256 of that address. Store
 * turns an entry into header lines plus raw body and renames the finished file into place; Load
 * reads it back, checks it and deletes what does not hold up. There is no index, so upkeep scans
 * the folder, dropping entries first by age and then, oldest first, by total size. Background
 * upkeep shares one worker thread and one last report across the process, whichever cache object
 * started it.
 */
#include "platform/http_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/log.h"
#include "platform/sha256.h"

namespace fs = std::filesystem;

namespace Tessary {

namespace {

constexpr std::string_view kUrlHeader = "X-Cache-Url";
constexpr std::string_view kStoredHeader = "X-Cache-Stored";
constexpr std::string_view kLengthHeader = "X-Cache-Body-Length";
constexpr std::string_view kTempMark = ".tmp";
// A temporary file this old belongs to a write that died with its process.
constexpr auto kStaleTempAge = std::chrono::hours(1);

// The cast matters because std::tolower is undefined for negative char values. Sizes are compared
// first, so the walk cannot run past the end of b.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Entries are line based, so a line break inside a value would start a new header or end the
// header block early. "a\r\nB: c" becomes "aB: c"; text of blanks alone becomes empty.
std::string OneLine(std::string_view s) {
    std::string out;
    for (const char c : s)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    const auto b = out.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return out.substr(b, out.find_last_not_of(" \t") - b + 1);
}

// The number must fill the whole text: "200" passes, "200 OK" does not. That is why Serialize
// writes the status without a reason phrase.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
    const auto* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// 64 is the length of a SHA-256 in hexadecimal. Clear and RunUpkeep use this test to leave foreign
// files in the folder alone.
bool IsEntryName(const std::string& name) {
    return name.size() == 64 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Sets out only after the whole file was read, so a failed read leaves it unchanged.
bool ReadFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    out = std::move(data);
    return true;
}

// Writes the whole file next to its final place, flushes it to the disk, then renames it over.
bool WriteAtomically(const fs::path& target, std::string_view data, std::string& why) {
    // Process id, counter and random number together keep writers in different threads and
    // processes from choosing the same temporary name. The name starts with the target's, which
    // keeps the file in the same folder for the rename and lets RunUpkeep recognise it.
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const fs::path temp = target.string() + std::string(kTempMark) + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + "-" + std::to_string(random() % 100000);
    // O_EXCL makes a name clash fail instead of overwriting another writer's file; mode 0600
    // limits access to the owning user.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::string("cannot create ") + temp.filename().string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A signal may interrupt a write before it moved any bytes, so that case is retried. A
        // short write only advances done, and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // Flushed before the rename, or a crash could leave the final name pointing at contents that
    // never reached the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) why = std::string("cannot write: ") + std::strerror(errno);
    // Closes on failure too, so the descriptor is not leaked, but reports a close error only if
    // nothing failed earlier; the first reason is the one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::string("cannot close: ") + std::strerror(errno);
    }
    std::error_code ec;
    if (ok) {
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            why = "cannot rename: " + ec.message();
        }
    }
    // Reusing ec is harmless here, since the rename's message is already in why.
    if (!ok) fs::remove(temp, ec);
    return ok;
}

// The mutex guards worker and last; running is atomic so that IsUpkeepRunning can read it without
// the lock. The destructor waits for the worker, because destroying a thread that is still
// joinable ends the program.
struct UpkeepState {
    std::mutex mutex;
    std::thread worker;
    std::atomic<bool> running{false};
    std::optional<HttpCacheUpkeepReport> last;
    ~UpkeepState() {
        if (worker.joinable()) worker.join();
    }
};

UpkeepState& Upkeep() {
    // Created on first use and destroyed at program exit, where an unfinished upkeep is waited
    // for.
    static UpkeepState state;
    return state;
}

}  // namespace

// Searches from the back, so the last of several equal names wins. An absent header and an empty
// one both give an empty string.
std::string HttpCacheEntry::Header(std::string_view name) const {
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        if (EqualsNoCase(it->first, name)) return it->second;
    return {};
}

HttpCache::HttpCache(fs::path folder) : folder_(std::move(folder)) {}

HttpCache HttpCache::Default() { return HttpCache(Application::persistentDataPath() / kFolderName); }

// The hash gives a file name of fixed length without path separators, whatever the address
// contains.
std::string HttpCache::KeyFor(std::string_view url) { return Sha256::Hex(url); }

fs::path HttpCache::EntryPath(std::string_view url) const { return folder_ / KeyFor(url); }

// Looks only for the file; a damaged entry still counts until Load finds and removes it.
bool HttpCache::Contains(std::string_view url) const {
    std::error_code ec;
    return fs::is_regular_file(EntryPath(url), ec);
}

// Writes "HTTP/1.1 200", the three bookkeeping lines, the kept headers, an empty line and then the
// body byte for byte. The stated body length lets Parse notice a file that was cut short.
std::string HttpCache::Serialize(const HttpCacheEntry& entry) {
    std::string out = "HTTP/1.1 " + std::to_string(entry.status) + "\n";
    auto line = [&](std::string_view name, std::string_view value) {
        out += name;
        out += ": ";
        out += OneLine(value);
        out += '\n';
    };
    line(kUrlHeader, entry.url);
    line(kStoredHeader, std::to_string(entry.storedAt));
    line(kLengthHeader, std::to_string(entry.body.size()));
    for (const auto& [name, value] : entry.headers) {
        const std::string n = OneLine(name);
        // A colon in the name would make Parse split the line in the wrong place, so such a header
        // is dropped.
        if (n.empty() || n.find(':') != std::string::npos || n.starts_with("X-Cache-")) continue;
        line(n, value);
    }
    out += '\n';
    out += entry.body;
    return out;
}

// Inverse of Serialize. The first empty line ends the headers, so the body may contain empty lines
// of its own. A malformed line or number rejects the whole entry.
std::optional<HttpCacheEntry> HttpCache::Parse(std::string_view file) {
    const auto split = file.find("\n\n");
    if (split == std::string_view::npos || !file.starts_with("HTTP/")) return std::nullopt;
    HttpCacheEntry entry;
    entry.body = std::string(file.substr(split + 2));

    // Keeps the newline of the last header line, so each search for '\n' below finds one and end +
    // 1 stays within the block.
    std::string_view block = file.substr(0, split + 1);
    const auto firstEnd = block.find('\n');
    const std::string_view statusLine = block.substr(0, firstEnd);
    const auto space = statusLine.find(' ');
    if (space == std::string_view::npos || !ParseNumber(statusLine.substr(space + 1), entry.status)) return std::nullopt;
    block.remove_prefix(firstEnd + 1);

    // Stays empty when the length line is missing, which keeps that case apart from a stated
    // length of 0.
    std::optional<std::size_t> length;
    while (!block.empty()) {
        const auto end = block.find('\n');
        const std::string_view text = block.substr(0, end);
        block.remove_prefix(end + 1);
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string name = OneLine(text.substr(0, colon));
        const std::string value = OneLine(text.substr(colon + 1));
        if (EqualsNoCase(name, kUrlHeader)) {
            entry.url = value;
        } else if (EqualsNoCase(name, kStoredHeader)) {
            if (!ParseNumber(std::string_view(value), entry.storedAt)) return std::nullopt;
        } else if (EqualsNoCase(name, kLengthHeader)) {
            std::size_t n = 0;
            if (!ParseNumber(std::string_view(value), n)) return std::nullopt;
            length = n;
        } else {
            entry.headers.emplace_back(name, value);
        }
    }
    if (!length || *length != entry.body.size()) return std::nullopt;
    return entry;
}

// A file that cannot be read is a plain miss, without a log line. The address is compared in its
// one-line form because that is how Store wrote it.
std::optional<HttpCacheEntry> HttpCache::Load(std::string_view url) const {
    const fs::path path = EntryPath(url);
    std::string data;
    if (!ReadFile(path, data)) return std::nullopt;
    auto entry = Parse(data);
    if (!entry || entry->url != OneLine(url)) {
        // Either damaged, or (against all odds) another address's entry: neither can be served.
        Log::Warning("[HttpCache] Removing damaged entry {}", path.filename().string());
        std::error_code ec;
        fs::remove(path, ec);
        return std::nullopt;
    }
    return entry;
}

bool HttpCache::Store(HttpCacheEntry entry) const {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) {
        Log::Error("[HttpCache] Cannot create {}: {}", folder_.string(), ec.message());
        return false;
    }
    entry.url = OneLine(entry.url);
    // Zero asks for the current time; a caller that sets storedAt keeps its own value.
    if (entry.storedAt == 0)
        entry.storedAt = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
    std::string why;
    const fs::path path = folder_ / KeyFor(entry.url);
    if (!WriteAtomically(path, Serialize(entry), why)) {
        Log::Error("[HttpCache] Cannot store entry {}: {}", path.filename().string(), why);
        return false;
    }
    return true;
}

// True only when a file was there and has been removed.
bool HttpCache::Delete(std::string_view url) const {
    std::error_code ec;
    return fs::remove(EntryPath(url), ec);
}

void HttpCache::Clear() const {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder_, ec)) {
        const std::string name = item.path().filename().string();
        if (IsEntryName(name) || name.find(kTempMark) != std::string::npos) fs::remove(item.path(), ec);
    }
}

// Age is measured from the file's last write, not from storedAt, so storing an entry again makes
// it young again. The caller supplies now, which keeps the age rule independent of the clock. The
// report counts entries only, not temporary files.
HttpCacheUpkeepReport HttpCache::RunUpkeep(std::chrono::seconds maxAge, std::uintmax_t maxBytes,
                                           fs::file_time_type now) const {
    HttpCacheUpkeepReport report;
    struct File {
        fs::path path;
        fs::file_time_type written;
        std::uintmax_t size;
    };
    std::vector<File> entries;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder_, ec)) {
        // Kept per item, so a file that vanishes during the scan is merely skipped.
        std::error_code itemEc;
        if (!item.is_regular_file(itemEc)) continue;
        const std::string name = item.path().filename().string();
        const auto written = item.last_write_time(itemEc);
        if (itemEc) continue;
        if (name.size() > 64 && IsEntryName(name.substr(0, 64)) && name.substr(64).starts_with(kTempMark)) {
            // A young temporary file may belong to a write still under way, so it is left until it
            // passes the age limit.
            if (now - written > kStaleTempAge) fs::remove(item.path(), itemEc);
            continue;
        }
        if (!IsEntryName(name)) continue;  // not ours
        const auto size = item.file_size(itemEc);
        if (itemEc) continue;
        entries.push_back({item.path(), written, size});
    }

    std::uintmax_t total = 0;
    std::vector<File> kept;
    for (auto& f : entries) {
        if (now - f.written > maxAge) {
            std::error_code removeEc;
            // If removal fails, the file falls through to kept: its bytes still count, and the
            // size pass may try it again.
            if (fs::remove(f.path, removeEc)) {
                ++report.removedByAge;
                report.bytesRemoved += f.size;
                continue;
            }
        }
        total += f.size;
        kept.push_back(std::move(f));
    }
    // Oldest first. With a limit of 100 and sizes 60, 50 and 40 in that order, the total of 150
    // drops to 90 after one removal and the loop stops.
    std::sort(kept.begin(), kept.end(), [](const File& a, const File& b) { return a.written < b.written; });
    for (const auto& f : kept) {
        if (total <= maxBytes) break;
        std::error_code removeEc;
        if (fs::remove(f.path, removeEc)) {
            ++report.removedBySize;
            report.bytesRemoved += f.size;
            total -= f.size;
        }
    }
    report.bytesLeft = total;
    return report;
}

void HttpCache::StartUpkeep(std::chrono::seconds maxAge, std::uintmax_t maxBytes) const {
    auto& state = Upkeep();
    std::lock_guard lock(state.mutex);
    if (state.running) {
        Log::Info("[HttpCache] Upkeep already running");
        return;
    }
    // A finished worker stays joinable, and assigning over a joinable thread ends the program.
    // Joining with the lock held cannot deadlock, since the worker clears running only after its
    // last use of the mutex.
    if (state.worker.joinable()) state.worker.join();
    state.running = true;
    // The thread works on its own copy of the cache, so the object that started it may be gone by
    // then.
    state.worker = std::thread([cache = *this, maxAge, maxBytes] {
        const auto report = cache.RunUpkeep(maxAge, maxBytes, fs::file_time_type::clock::now());
        Log::Info("[HttpCache] Upkeep removed {} old and {} more entries ({} bytes); {} bytes kept",
                  report.removedByAge, report.removedBySize, report.bytesRemoved, report.bytesLeft);
        auto& s = Upkeep();
        {
            // The report is stored before running turns false, so whoever sees the upkeep finished
            // also finds its result.
            std::lock_guard resultLock(s.mutex);
            s.last = report;
        }
        s.running = false;
    });
}

bool HttpCache::IsUpkeepRunning() { return Upkeep().running; }

// Empty until a first upkeep has finished; returns a copy made under the lock.
std::optional<HttpCacheUpkeepReport> HttpCache::LastUpkeep() {
    auto& state = Upkeep();
    std::lock_guard lock(state.mutex);
    return state.last;
}

}  // namespace Tessary
