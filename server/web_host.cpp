/*
 * Answers GET requests under /play/ from one folder, reading the file from disk for each answer
 * that carries a body. SetFolder checks the folder; Register then installs a handler that resolves
 * the path, picks the plain file or a compressed twin, builds the caching and isolation headers,
 * and sends either a 304 or the bytes. The handler keeps a pointer to this object, so the WebHost
 * has to stay alive and in place as long as the server can call it. It changes no member.
 */
#include "web_host.h"

#include <cctype>
#include <fstream>

#include "platform/log.h"

namespace fs = std::filesystem;

namespace Tessary::Server {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether `coding` is listed in an Accept-Encoding value with a weight above zero.
bool Accepts(std::string_view header, std::string_view coding) {
    std::size_t pos = 0;
    while (pos <= header.size()) {
        // Without a further comma, find gives npos and min turns that into the header's end; pos
        // then steps past the size and the loop stops. An empty header makes one round with an
        // empty item and ends in false.
        const std::size_t end = std::min(header.find(',', pos), header.size());
        std::string item = Lower(std::string(header.substr(pos, end - pos)));
        pos = end + 1;
        std::string weight;
        if (const auto semi = item.find(';'); semi != std::string::npos) {
            weight = item.substr(semi + 1);
            item.resize(semi);
        }
        const auto b = item.find_first_not_of(" \t");
        const auto e = item.find_last_not_of(" \t");
        if (b == std::string::npos || item.substr(b, e - b + 1) != coding) continue;
        // The first item that names the coding decides: a bare "br" and "br;q=0.5" give true,
        // "br;q=0" gives false. The item was put in lower case above, so "BR;Q=0" reads the same.
        const auto q = weight.find("q=");
        if (q == std::string::npos) return true;
        return std::strtod(weight.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

// The error_code overload makes a missing or unreadable path read as false instead of throwing.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// The folder goes into files_ first because the check below reads it back from there. It stays set
// when index.html is missing and false is returned.
bool WebHost::SetFolder(const fs::path& folder) {
    if (!files_.SetFolder(folder)) return false;
    if (!IsFile(files_.folder() / "index.html")) {
        Log::Error("[WebHost] {} holds no index.html: build it with scripts/web", folder.string());
        return false;
    }
    return true;
}

// Browsers compile WebAssembly while it streams in only when it arrives as application/wasm. The
// handler also sends nosniff, so a script or style with an extension not listed here would be
// refused rather than guessed.
std::string WebHost::ContentType(const fs::path& file) {
    const std::string ext = Lower(file.extension().string());
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".json") return "application/json";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

bool WebHost::IsHashedName(const std::string& name) {
    const auto last = name.rfind('.');
    // A dot at position 0 is ruled out too, as last - 1 would wrap round below.
    if (last == std::string::npos || last == 0) return false;
    const auto before = name.rfind('.', last - 1);
    if (before == std::string::npos) return false;
    const std::string_view hash(name.data() + before + 1, last - before - 1);
    // In "glyphfall.1a2b3c4d5e.wasm" the segment between the last two dots has ten hex digits, so
    // the name counts as hashed; "app.min.js" fails with three characters. Clients keep a match
    // for a year, so a file that changes under a fixed name must not be named this way.
    if (hash.size() < 8) return false;
    for (const char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Brotli wins whenever its twin exists and the client accepts it at all: "gzip;q=1, br;q=0.1"
// still gives "br".
std::string WebHost::PickEncoding(std::string_view acceptEncoding, bool haveBrotli, bool haveGzip) {
    if (haveBrotli && Accepts(acceptEncoding, "br")) return "br";
    if (haveGzip && Accepts(acceptEncoding, "gzip")) return "gzip";
    return {};
}

void WebHost::Register(HttpServer& server) const {
    auto handler = [this](const HttpRequest& req) {
        // Cutting one character less than the prefix keeps its last slash: "/play/app.js" becomes
        // "/app.js" and "/play/" becomes "/".
        std::string inside = req.path.substr(kPrefix.size() - 1);
        if (inside == "/") inside = "/index.html";
        // The twins are served only in place of their file, never asked for by name.
        if (inside.ends_with(".br") || inside.ends_with(".gz")) return HttpResponse::Text(404, "not found\n");
        const ContentHost::Resolution found = files_.Resolve(inside);
        if (found.status != 200)
            return HttpResponse::Text(found.status, found.status == 403   ? "forbidden\n"
                                                    : found.status == 400 ? "bad request\n"
                                                                          : "not found\n");
        const std::string* accept = req.Header("accept-encoding");
        const fs::path br = found.file.string() + ".br", gz = found.file.string() + ".gz";
        const std::string encoding = PickEncoding(accept ? *accept : "", IsFile(br), IsFile(gz));
        const fs::path& sent = encoding == "br" ? br : encoding == "gzip" ? gz : found.file;

        std::error_code ec;
        const auto size = fs::file_size(sent, ec);
        const auto written = fs::last_write_time(sent, ec);
        if (ec) return HttpResponse::Text(404, "not found\n");
        // The encoding is part of the tag because the bytes differ: a client holding the Brotli
        // body must not get a 304 when the gzip one would be sent.
        const std::string etag = "\"" + std::to_string(size) + "-" + std::to_string(written.time_since_epoch().count()) +
                                 (encoding.empty() ? "" : "-" + encoding) + "\"";
        // Judged by the file asked for, not the twin: in "glyphfall.1a2b3c4d5e.wasm.br" the
        // segment before the last dot is "wasm", which is no hash.
        const bool hashed = IsHashedName(found.file.filename().string());
        HttpResponse res;
        res.headers = {{"ETag", etag},
                       {"Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache"},
                       {"Vary", "Accept-Encoding"},
                       {"Cross-Origin-Opener-Policy", "same-origin"},
                       {"Cross-Origin-Embedder-Policy", "require-corp"},
                       {"Cross-Origin-Resource-Policy", "same-origin"},
                       {"X-Content-Type-Options", "nosniff"}};
        if (!encoding.empty()) res.headers.emplace_back("Content-Encoding", encoding);
        // By default a service worker controls only the folder its script lies in; this header
        // lets it claim all of /play/.
        if (found.file.filename() == "sw.js") res.headers.emplace_back("Service-Worker-Allowed", std::string(kPrefix));
        const std::string* match = req.Header("if-none-match");
        if (match && *match == etag) {
            res.status = 304;
            res.contentType.clear();
            return res;
        }
        std::ifstream in(sent, std::ios::binary);
        if (!in) return HttpResponse::Text(404, "not found\n");
        res.body.resize(static_cast<std::size_t>(size));
        in.read(res.body.data(), static_cast<std::streamsize>(size));
        // A file that shrank after its size was taken gives fewer bytes; the body is cut to what
        // was read.
        res.body.resize(static_cast<std::size_t>(in.gcount()));
        // The type comes from the plain file, as the twin's ".br" or ".gz" would give
        // application/octet-stream.
        res.contentType = ContentType(found.file);
        return res;
    };
    server.Route("GET", std::string(kPrefix), handler);
}

}  // namespace Tessary::Server
