/*
 * Turns raw request parts into checked values and builds the error answers the roles share. The
 * query and form lookups count how often a key occurs and leave the verdict to One, while
 * ParseStrictJson parses first and then walks the whole tree for bare tokens. Nothing here keeps
 * state between calls.
 */
#include "role_support.h"

#include <arpa/inet.h>

#include <cstring>

namespace Tessary::Server {

namespace {

// Writes `error` only on failure, so callers test the result before using it. A repeat is refused
// even for an optional key, rather than one of the values being picked.
bool One(std::size_t count, const std::string* found, std::string_view key, bool required,
         const std::string*& value, HttpResponse& error) {
    value = nullptr;
    if (count > 1) {
        error = HttpResponse::Text(400, "repeated " + std::string(key));
        return false;
    }
    if (count == 0 && required) {
        error = HttpResponse::Text(400, "missing " + std::string(key));
        return false;
    }
    value = found;
    return true;
}

bool HasBareToken(const JsonValue& value) {
    if (value.IsString()) return value.IsBare();
    for (const JsonValue& item : value.Items())
        if (HasBareToken(item)) return true;
    for (const auto& [key, member] : value.Members())
        if (HasBareToken(member)) return true;
    return false;
}

}  // namespace

bool OneQuery(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
              HttpResponse& error) {
    return One(request.QueryCount(key), request.Query(key), key, required, value, error);
}

bool OneForm(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
             HttpResponse& error) {
    return One(request.FormCount(key), request.Form(key), key, required, value, error);
}

bool OneParam(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
              HttpResponse& error) {
    const std::string* found = request.Query(key);
    if (!found) found = request.Form(key);
    // The counts are added, so a key sent once in the query and once in the form gives 2 and is
    // refused, although `found` already points at the query's value.
    return One(request.QueryCount(key) + request.FormCount(key), found, key, required, value, error);
}

std::string ClientGroup(const std::string& address) {
    in6_addr v6{};
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
    // Clears the last 8 of the 16 bytes: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::/64. Writing
    // the address back from its bytes also gives different spellings of it the same subject.
    std::memset(&v6.s6_addr[8], 0, 8);
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, &v6, text, sizeof text)) return address;
    return std::string(text) + "/64";
}

HttpResponse JsonError(int status, std::string_view name, std::string_view message) {
    JsonWriter writer;
    writer.BeginObject().Key("error").WriteString(name).Key("errorMessage").WriteString(message).EndObject();
    return HttpResponse::Json(status, writer.Take());
}

HttpResponse StorageUnavailable(bool json) {
    if (json) return JsonError(503, "ServiceUnavailable", "The server's storage is unavailable; try again later.");
    return HttpResponse::Text(503, "unavailable");
}

std::optional<JsonValue> ParseStrictJson(std::string_view text, int maxDepth) {
    auto parsed = JsonReader::Parse(text, maxDepth);
    if (!parsed || HasBareToken(*parsed.document)) return std::nullopt;
    return std::move(*parsed.document);
}

// The result points into request.path and must not outlive the request. Empty means either that
// the prefix does not match or that nothing follows it.
std::string_view PathAfter(const HttpRequest& request, std::string_view prefix) {
    std::string_view path = request.path;
    if (path.substr(0, prefix.size()) != prefix) return {};
    return path.substr(prefix.size());
}

bool IsReadMethod(const HttpRequest& request) { return request.method == "GET" || request.method == "HEAD"; }

}  // namespace Tessary::Server
