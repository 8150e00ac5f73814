/*
 * Serves the regular files of one folder over GET. A request path is first checked as text, then
 * opened beneath a held descriptor of the folder, and type, size and times are taken from that
 * open file. Learn caches these facts, along with the bytes of small files, and reuses them while
 * device, inode, size and time still match. The handler then answers with 304, cached bytes or the
 * open file. SetFolder must succeed first; until then requests get 400. Worker threads share the
 * cache, in which the folder descriptor and the file facts have separate reader-writer locks.
 */
#include "content_host.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <chrono>
#include <ctime>
#include <fstream>

#include "platform/log.h"

namespace fs = std::filesystem;

namespace Tessary::Server {

namespace {

// Compares whole path components, so /data/web2 is not within /data/web although the text begins
// the same. Both paths must be canonical already, since ".." and links are not resolved here.
bool Within(const fs::path& root, const fs::path& candidate) {
    auto r = root.begin(), c = candidate.begin();
    for (; r != root.end(); ++r, ++c)
        if (c == candidate.end() || *r != *c) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Returns fewer than n bytes for a shorter file and none if it cannot be opened, as gcount is then
// 0.
std::string Head(const fs::path& file, size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// Good enough to tell a text file from binary data: no NUL and no C0 controls but tab/CR/LF.
bool LooksLikeText(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    }
    // Empty input counts as text, and so do bytes from 0x80 up, which lets UTF-8 through.
    return true;
}

std::string HttpDate(fs::file_time_type written) {
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm tm{};
    // gmtime_r fills a local buffer, where gmtime would share one between threads.
    gmtime_r(&t, &tm);
    std::array<char, 64> text{};
    // HTTP dates are in GMT and whole seconds, with English names. %a and %b follow the C locale,
    // so another time locale would change the names.
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text.data();
}

// Tests an If-None-Match list against our tag. For the header W/"a", "b" and the tag "b" the first
// item fails and the second matches. Splitting at commas works because the tags made in Learn hold
// only digits, dashes and quotes.
bool EtagMatches(const std::string& header, const std::string& etag) {
    if (header == "*") return true;
    size_t pos = 0;
    while (pos < header.size()) {
        // find gives npos when no comma is left; min turns that into the end of the header, so the
        // last item is handled like the others.
        const size_t end = std::min(header.find(',', pos), header.size());
        std::string item = header.substr(pos, end - pos);
        const auto b = item.find_first_not_of(' ');
        const auto e = item.find_last_not_of(' ');
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        // HTTP asks for weak comparison here, so a tag that a cache has marked as weak still
        // matches.
        if (item.starts_with("W/")) item.erase(0, 2);
        if (item == etag) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace

namespace {

// The lexical checks on a request path: its segments joined by '/', or the refusal.
struct Lexical {
    // 200 means that `relative` can be used; any other value is the status to answer with.
    int status = 200;
    std::string relative;
};

// Works on the text alone, without touching the disk. "/a//./b/" becomes "a/b", which also gives
// different spellings of one path the same cache key in Learn.
Lexical CheckPath(std::string_view path) {
    if (path.empty() || path.front() != '/') return {400, {}};
    // A NUL would cut the path short once it is passed on as a C string, so a different file could
    // be opened than the one checked.
    if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return {403, {}};
    path.remove_prefix(1);
    if (!path.empty() && path.front() == '/') return {403, {}};  // "//etc/passwd"
    Lexical out;
    while (!path.empty()) {
        const size_t end = std::min(path.find('/'), path.size());
        const std::string_view segment = path.substr(0, end);
        // The last segment has no slash after it; without min this would remove more than is left,
        // which is undefined.
        path.remove_prefix(std::min(end + 1, path.size()));
        // Refused outright and not resolved, so "/a/../b" gets 403 even though it would stay
        // inside the folder.
        if (segment == "..") return {403, {}};
        if (segment.empty() || segment == ".") continue;
        if (!out.relative.empty()) out.relative += '/';
        out.relative += segment;
    }
    // Paths such as "/" and "/." name the folder itself, which has no listing or index page.
    if (out.relative.empty()) return {404, {}};
    return out;
}

std::string TypeOf(const std::string& ext, const std::string& head);

}  // namespace

bool ContentHost::SetFolder(const fs::path& folder) {
    std::error_code ec;
    // Resolving links here gives Resolve a root that can be compared component by component. On
    // failure root_ keeps its earlier value.
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        Log::Error("[ContentHost] Content folder {} does not exist", folder.string());
        return false;
    }
    root_ = canonical;
    return true;
}

// Finds the file by path in user space. Open uses it only where openat2 is unavailable.
ContentHost::Resolution ContentHost::Resolve(std::string_view path) const {
    if (root_.empty()) return {400, {}};
    const Lexical lexical = CheckPath(path);
    if (lexical.status != 200) return {lexical.status, {}};
    const fs::path relative = lexical.relative;

    std::error_code ec;
    // canonical follows the links, so the comparison below is made with the real target: a link
    // inside the folder that points elsewhere gets 403.
    const fs::path real = fs::canonical(root_ / relative, ec);
    if (ec) {
        // A dangling link, or a link into a place that does not exist: not found either way,
        // unless the lexical path itself is a link that points out.
        return {404, {}};
    }
    if (!Within(root_, real)) return {403, {}};
    if (!fs::is_regular_file(real, ec)) return {404, {}};
    return {200, real};
}


// Applies the same rules as Learn, but reads the file by path and bypasses the cache.
std::string ContentHost::ContentType(const fs::path& file) {
    return TypeOf(Lower(file.extension().string()), Head(file, 512));
}

namespace {

// The leading bytes decide first, then the extension, then whether the content looks like text. A
// level file named ".png" has no picture signature and no extension rule, so it ends as
// text/plain.
std::string TypeOf(const std::string& ext, const std::string& head) {
    const bool png = head.starts_with("\x89PNG\r\n\x1a\n");
    const bool jpeg = head.starts_with("\xFF\xD8\xFF");
    const bool gif = head.starts_with("GIF87a") || head.starts_with("GIF89a");
    // RIFF is a container for several formats, so the name at byte 8 is needed as well. The size
    // test comes first because substr throws when its start lies past the end.
    const bool webp = head.size() >= 12 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP";
    // Pictures by what they are, whatever their names say: the level files are text in ".png".
    if (png) return "image/png";
    if (jpeg) return "image/jpeg";
    if (gif) return "image/gif";
    if (webp) return "image/webp";
    if (ext == ".json") return "application/json";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".xml") return "application/xml";
    if (LooksLikeText(head)) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

// Opens `relative` under the folder `dir` with the kernel refusing any step out of it (a "..",
// an absolute link or a link that leads out: EXDEV). -1 with errno, ENOSYS where the kernel
// has no openat2.
ContentHost::Opened Refused(int status) {
    ContentHost::Opened opened;
    opened.status = status;
    return opened;
}

int OpenBeneath(int dir, const std::string& relative) {
    // Zeroed because openat2 rejects a call whose unused fields are set, such as a mode without
    // O_CREAT.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;  // a FIFO must not block a worker
    // The second flag also refuses /proc-style links, which jump straight to an open object
    // without walking a path.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
}

}  // namespace

ContentHost::Root::~Root() {
    if (fd >= 0) close(fd);
}

// Returns a descriptor of the folder, rechecked about once a second so that a folder replaced
// under the same path is picked up. Requests hold it through a shared_ptr, so the old descriptor
// is closed only after its last user is done.
std::shared_ptr<const ContentHost::Root> ContentHost::OpenRoot() const {
    auto& cache = *cache_;
    // The ages below are compared with 1'000'000'000, which is one second where the steady clock
    // ticks in nanoseconds.
    const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    {
        std::shared_lock lock(cache.rootMutex);
        if (cache.root && now - cache.rootCheckedAt < 1'000'000'000) return cache.root;
    }
    std::unique_lock lock(cache.rootMutex);
    // Asked again because another thread may have refreshed the root between the two locks.
    if (cache.root && now - cache.rootCheckedAt < 1'000'000'000) return cache.root;
    // Noted before the checks, so while an older root is held, a folder that has gone missing is
    // not looked up for every request.
    cache.rootCheckedAt = now;
    struct stat st{};
    if (stat(root_.c_str(), &st) != 0) return cache.root;  // gone for now: keep what is open
    if (cache.root && cache.root->device == std::uint64_t(st.st_dev) && cache.root->inode == std::uint64_t(st.st_ino))
        return cache.root;
    auto root = std::make_shared<Root>();
    // O_PATH is enough for a descriptor that only serves as the starting point for other opens.
    root->fd = open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root->fd < 0 || fstat(root->fd, &st) != 0) return cache.root;
    // Taken from the descriptor and not from the earlier stat, since the folder may have been
    // swapped between the two calls.
    root->device = std::uint64_t(st.st_dev);
    root->inode = std::uint64_t(st.st_ino);
    cache.root = std::move(root);
    return cache.root;
}

// With status 200 the caller receives an open descriptor and must see that it is closed; on a
// refusal none is left open.
ContentHost::Opened ContentHost::Open(std::string_view path) const {
    if (root_.empty()) return Refused(400);
    const Lexical lexical = CheckPath(path);
    if (lexical.status != 200) return Refused(lexical.status);
    const auto root = OpenRoot();
    if (!root) return Refused(404);
    int fd = OpenBeneath(root->fd, lexical.relative);
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (fd < 0 && (error == ENOSYS || error == EPERM)) {
        // No openat2 here (an old kernel or a sandbox): resolve the path in user space.
        const Resolution found = Resolve(path);
        if (found.status != 200) return Refused(found.status);
        fd = open(found.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return Refused(404);
    } else if (fd < 0) {
        return Refused(error == EXDEV ? 403 : 404);
    }
    struct stat st{};
    // The check is made on the open descriptor, so it covers the very file that will be sent. It
    // is needed because a folder can also be opened read-only.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Refused(404);
    }
    Opened opened;
    opened.status = 200;
    opened.fd = fd;
    opened.device = std::uint64_t(st.st_dev);
    opened.inode = std::uint64_t(st.st_ino);
    opened.size = std::uint64_t(st.st_size);
    // Kept in nanoseconds so that two writes within one second can still differ: 5 s and 20 ns
    // give 5000000020.
    opened.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    opened.relative = lexical.relative;
    return opened;
}

ContentHost::Facts ContentHost::Learn(const Opened& file) const {
    {
        std::shared_lock lock(cache_->mutex);
        const auto found = cache_->facts.find(file.relative);
        // All four values must match, so a file that was replaced or rewritten is learned afresh.
        // The copy is returned while the lock is still held.
        if (found != cache_->facts.end() && found->second.device == file.device && found->second.inode == file.inode &&
            found->second.size == file.size && found->second.modified == file.modified)
            return found->second;
    }
    // The file is read without a lock, so a slow disk does not hold up other requests. Two threads
    // may learn the same file at once; the later one simply replaces the entry.
    Facts facts;
    facts.device = file.device;
    facts.inode = file.inode;
    facts.size = file.size;
    facts.modified = file.modified;
    const auto written = std::chrono::file_clock::from_sys(
        std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(file.modified)));
    const fs::file_time_type stamp = std::chrono::time_point_cast<fs::file_time_type::duration>(written);
    // Built from size and modification time, not from the content, so touching a file changes its
    // tag even if the bytes stay the same.
    facts.etag = "\"" + std::to_string(file.size) + "-" + std::to_string(stamp.time_since_epoch().count()) + "\"";
    facts.lastModified = HttpDate(stamp);
    std::string head(512, '\0');
    // pread takes its own offset and leaves the descriptor's position alone, so the file can still
    // be sent from the start.
    const ssize_t got = pread(file.fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? std::size_t(got) : 0);
    // Looks for the last dot or slash, whichever comes later. "a.b/readme" finds the slash and has
    // no extension, while "x/Map.JSON" gives ".json".
    const auto dot = file.relative.find_last_of("./");
    const std::string ext =
        dot != std::string::npos && file.relative[dot] == '.' ? Lower(file.relative.substr(dot)) : std::string();
    facts.contentType = TypeOf(ext, head);
    if (file.size <= kSmallFile) {
        auto bytes = std::make_shared<std::string>(std::size_t(file.size), '\0');
        std::size_t have = 0;
        while (have < bytes->size()) {
            const ssize_t n = pread(file.fd, bytes->data() + have, bytes->size() - have, off_t(have));
            // Ends the loop on a read error as well as at the end of a file that has become
            // shorter.
            if (n <= 0) break;
            have += std::size_t(n);
        }
        // A file cut short while read is sent from its descriptor, as it is then.
        if (have == bytes->size()) facts.bytes = std::move(bytes);
    }
    std::unique_lock lock(cache_->mutex);
    auto& cache = *cache_;
    // When either bound would be passed, the whole cache is emptied instead of choosing entries to
    // drop; files are learned again as they are asked for. Replies in progress keep their bytes
    // through the shared pointer.
    if (cache.facts.size() >= kCachedFiles || (facts.bytes && cache.bytes + facts.size > kCachedBytes)) {
        cache.facts.clear();
        cache.bytes = 0;
    }
    // The replaced entry's bytes are taken off first, or the total would creep up with each
    // changed file and empty the cache too early.
    if (const auto old = cache.facts.find(file.relative); old != cache.facts.end() && old->second.bytes)
        cache.bytes -= old->second.size;
    if (facts.bytes) cache.bytes += facts.size;
    cache.facts.insert_or_assign(file.relative, facts);
    return facts;
}

void ContentHost::Register(HttpServer& server) const {
    // The handler keeps a pointer to this object, so the host must outlive the server's use of the
    // route.
    auto handler = [this](const HttpRequest& req) {
        const Opened opened = Open(req.path);
        if (opened.status != 200)
            return HttpResponse::Text(opened.status, opened.status == 403   ? "forbidden\n"
                                                     : opened.status == 400 ? "bad request\n"
                                                                            : "not found\n");
        // Wrapped right after the open, and Learn merely borrows the descriptor through `opened`;
        // nothing in this handler closes it directly.
        auto file = std::make_shared<HttpFile>(opened.fd, opened.size);
        const Facts facts = Learn(opened);
        HttpResponse res;
        res.headers = {{"ETag", facts.etag},
                       {"Last-Modified", facts.lastModified},
                       // The studio may replace a file at any time: clients keep it but check back.
                       {"Cache-Control", "no-cache"},
                       {"X-Content-Type-Options", "nosniff"}};
        const std::string* match = req.Header("if-none-match");
        // The client's copy is still current, so the answer carries the tag and date headers but
        // no body and no content type.
        if (match && EtagMatches(*match, facts.etag)) {
            res.status = 304;
            res.contentType.clear();
            return res;
        }
        if (facts.bytes) {
            // Shares the cached bytes without copying them. Larger files, and those that could not
            // be read whole, go out from the descriptor below.
            res.shared = facts.bytes;
        } else {
            res.file = std::move(file);
        }
        res.contentType = facts.contentType;
        return res;
    };
    server.Route("GET", "/", handler);
}

}  // namespace Tessary::Server
