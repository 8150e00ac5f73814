/*
 * Answers read requests under the prefix with the promotion wall or a picture. The constructor
 * fixes the source for the role's lifetime: with a folder, Handle resolves and reads files and
 * does not touch the database; without one, it looks up the wall document or passes the name to
 * Media. CheckWall and GoodMediaName hold the rules for wall documents and picture names, and
 * Handle applies the name rule before a database look-up.
 */
#include "studio_role.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "role_support.h"

namespace Tessary::Server {

namespace {

constexpr std::string_view kPrefix = "/studio/";

}  // namespace

StudioRole::StudioRole(Storage& storage, std::filesystem::path folder) : storage_(storage) {
    if (folder.empty()) return;
    // folder_ is filled even if SetFolder then fails, so the role reports not ready instead of
    // turning to the database.
    folder_.emplace();
    ready_ = folder_->SetFolder(folder);
}

void StudioRole::Register(HttpServer& server) {
    // The handler keeps a plain pointer to this role, so the role must outlive the route.
    server.Route("", std::string(kPrefix), [this](const HttpRequest& request) { return Handle(request); });
}

// Takes 1 to 100 bytes of plain ASCII: "icon-1.png" passes, ".icon" and "a/b.png" do not. The
// ranges are spelled out so that the locale has no say.
bool StudioRole::GoodMediaName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Stops at the first problem and counts entries from 0, so "entry 1" is the second. An empty list
// passes, and keys not named here are ignored. Of the texts, only "Package" must be non-empty.
std::string StudioRole::CheckWall(std::string_view text) {
    const auto doc = ParseStrictJson(text);
    if (!doc || !doc->IsArray()) return "not a JSON list";
    int index = 0;
    for (const JsonValue& item : doc->Items()) {
        const std::string where = "entry " + std::to_string(index++);
        if (!item.IsObject()) return where + " is not an object";
        for (const char* key : {"Icon", "Title", "Desc", "Package", "CafeUrl", "GoogleUrl"})
            if (!item[key].IsString()) return where + ": \"" + key + "\" must be text";
        if (!item["Gift"].IsNumber() || item["Gift"].AsInt(-1) < 0) return where + ": \"Gift\" must be coins, 0 or more";
        if (item["Package"].Text().empty()) return where + ": \"Package\" is empty";
    }
    return {};
}

// An empty result has two meanings: with `failed` false there is no such picture, with `failed`
// true the database could not be read. Callers must look at `failed` first.
std::optional<HttpResponse> StudioRole::Media(Storage& storage, std::string_view name, bool& failed) {
    std::optional<HttpResponse> found;
    failed = !storage.Run(TxKind::Read, "media", [&](StorageTx& tx) {
        if (auto row = tx.QueryOne("SELECT content_type, bytes FROM media WHERE name = ?", {std::string(name)})) {
            HttpResponse response;
            response.contentType = row->Text(0);
            response.body = row->Text(1);
            response.headers.emplace_back("Cache-Control", "max-age=300");
            // The type was taken from the picture's bytes; no browser should guess another.
            response.headers.emplace_back("X-Content-Type-Options", "nosniff");
            found = std::move(response);
        }
    });
    return found;
}

HttpResponse StudioRole::Handle(const HttpRequest& request) {
    if (!IsReadMethod(request)) {
        HttpResponse refused = HttpResponse::Text(405, "method not allowed");
        refused.headers.emplace_back("Allow", "GET, HEAD");
        return refused;
    }
    const std::string_view name = PathAfter(request, kPrefix);
    if (folder_) {
        const auto resolved = folder_->Resolve("/" + std::string(name));
        if (resolved.status != 200) return HttpResponse::Text(resolved.status, "not found");
        std::ifstream in(resolved.file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A file that cannot be opened leaves `in` failed. An empty file marks only `bytes` as
        // failed, so it is served with an empty body.
        if (!in) return HttpResponse::Text(500, "cannot read");
        HttpResponse response;
        response.contentType = ContentHost::ContentType(resolved.file);
        response.body = bytes.str();
        return response;
    }
    // Tested before the picture names, because "wall.json" would pass as one of them. The stored
    // text is sent as it is, without another CheckWall.
    if (name == "wall.json") {
        std::string body = "[]";
        const bool ok = storage_.Run(TxKind::Read, "wall", [&](StorageTx& tx) {
            if (auto row = tx.QueryOne("SELECT body FROM documents WHERE name = 'wall.json'")) body = row->Text(0);
        });
        if (!ok) return StorageUnavailable(false);
        HttpResponse response = HttpResponse::Json(200, std::move(body));
        response.headers.emplace_back("Cache-Control", "no-cache");
        return response;
    }
    if (!GoodMediaName(name)) return HttpResponse::Text(404, "not found");
    bool failed = false;
    auto media = Media(storage_, name, failed);
    if (failed) return StorageUnavailable(false);
    if (!media) return HttpResponse::Text(404, "not found");
    return std::move(*media);
}

}  // namespace Tessary::Server
