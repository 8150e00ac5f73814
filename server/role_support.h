#pragma once
// Small pieces every role uses: one query or form value that must appear at most once, the
// backend's error answer, and a JSON check stricter than the game's tolerant reader.

#include <optional>
#include <string>
#include <string_view>

#include "http_server.h"
#include "platform/json.h"

namespace Tessary::Server {

// The value of a key that must appear at most once. `value` is null when it is absent; false
// (with `error` set to a 400 answer) when it is repeated, or absent but required.
bool OneQuery(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
              HttpResponse& error);
bool OneForm(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
             HttpResponse& error);
// The same for a value the client may send in the query or in a POST form (the form keeps it
// out of every log on the way); once in both counts as repeated.
bool OneParam(const HttpRequest& request, std::string_view key, bool required, const std::string*& value,
              HttpResponse& error);

// The subject a client's limits are counted on: its address, or its /64 for IPv6 (one
// subscriber holds a whole /64).
std::string ClientGroup(const std::string& address);

// {"error":"Name","errorMessage":"text"} with a 4xx/5xx status.
HttpResponse JsonError(int status, std::string_view name, std::string_view message);
HttpResponse StorageUnavailable(bool json);

// A JSON document as a client must send it: no bare tokens, nothing the tolerant reader
// guessed at. The document, or none.
std::optional<JsonValue> ParseStrictJson(std::string_view text, int maxDepth = 64);

// The part of the path after the role's prefix ("/account/login.php" -> "login.php").
std::string_view PathAfter(const HttpRequest& request, std::string_view prefix);

bool IsReadMethod(const HttpRequest& request);  // GET or HEAD

}  // namespace Tessary::Server
