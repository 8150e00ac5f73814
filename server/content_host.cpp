#include "content_host.h"

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>

#include "platform/base/log.h"

namespace fs = std::filesystem;

namespace Tessary::Server {

namespace {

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
    return true;
}

std::string HttpDate(fs::file_time_type written) {
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::array<char, 64> text{};
    std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text.data();
}

bool EtagMatches(const std::string& header, const std::string& etag) {
    if (header == "*") return true;
    size_t pos = 0;
    while (pos < header.size()) {
        const size_t end = std::min(header.find(',', pos), header.size());
        std::string item = header.substr(pos, end - pos);
        const auto b = item.find_first_not_of(' ');
        const auto e = item.find_last_not_of(' ');
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        if (item.starts_with("W/")) item.erase(0, 2);
        if (item == etag) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace

bool ContentHost::SetFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(canonical, ec)) {
        Log::Error("[ContentHost] Content folder {} does not exist", folder.string());
        return false;
    }
    root_ = canonical;
    return true;
}

ContentHost::Resolution ContentHost::Resolve(std::string_view path) const {
    if (root_.empty() || path.empty() || path.front() != '/') return {400, {}};
    if (path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return {403, {}};
    path.remove_prefix(1);
    if (!path.empty() && path.front() == '/') return {403, {}};  // "//etc/passwd"

    fs::path relative;
    while (!path.empty()) {
        const size_t end = std::min(path.find('/'), path.size());
        const std::string_view segment = path.substr(0, end);
        path.remove_prefix(std::min(end + 1, path.size()));
        if (segment == "..") return {403, {}};
        if (segment.empty() || segment == ".") continue;
        relative /= std::string(segment);
    }
    if (relative.empty()) return {404, {}};

    std::error_code ec;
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

std::string ContentHost::ContentType(const fs::path& file) {
    const std::string ext = Lower(file.extension().string());
    const std::string head = Head(file, 512);
    const bool png = head.starts_with("\x89PNG\r\n\x1a\n");
    const bool jpeg = head.starts_with("\xFF\xD8\xFF");
    const bool gif = head.starts_with("GIF87a") || head.starts_with("GIF89a");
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

void ContentHost::Register(HttpServer& server) const {
    auto handler = [this](const HttpRequest& req) {
        const Resolution found = Resolve(req.path);
        if (found.status != 200)
            return HttpResponse::Text(found.status, found.status == 403   ? "forbidden\n"
                                                    : found.status == 400 ? "bad request\n"
                                                                          : "not found\n");
        std::error_code ec;
        const auto size = fs::file_size(found.file, ec);
        const auto written = fs::last_write_time(found.file, ec);
        if (ec) return HttpResponse::Text(404, "not found\n");
        const std::string etag = "\"" + std::to_string(size) + "-" +
                                 std::to_string(written.time_since_epoch().count()) + "\"";
        HttpResponse res;
        res.headers = {{"ETag", etag},
                       {"Last-Modified", HttpDate(written)},
                       // The studio may replace a file at any time: clients keep it but check back.
                       {"Cache-Control", "no-cache"},
                       {"X-Content-Type-Options", "nosniff"}};
        const std::string* match = req.Header("if-none-match");
        if (match && EtagMatches(*match, etag)) {
            res.status = 304;
            res.contentType.clear();
            return res;
        }
        std::ifstream in(found.file, std::ios::binary);
        if (!in) return HttpResponse::Text(404, "not found\n");
        res.body.resize(static_cast<std::size_t>(size));
        in.read(res.body.data(), static_cast<std::streamsize>(size));
        res.body.resize(static_cast<std::size_t>(in.gcount()));
        res.contentType = ContentType(found.file);
        return res;
    };
    server.Route("GET", "/", handler);
}

}  // namespace Tessary::Server
