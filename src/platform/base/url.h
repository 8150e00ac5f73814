#pragma once
// Building web addresses: percent-encoding of query values and form fields, and decoding.
//
//   Url::Encode("a b&c")                -> "a%20b%26c"   (everything but A-Z a-z 0-9 - . _ ~)
//   Url::WithQuery(base, {{"k", "v"}})  -> base + "?k=v" (or "&k=v" when base has a query)
//   Url::FormBody({{"k", "v"}, ...})    -> "k=v&..."     (application/x-www-form-urlencoded)
//   Url::Decode("a%20b")                -> "a b"; nullopt for a broken escape
//   Url::DecodeLenient("a%2")           -> "a%2": a broken escape stays as it is (request paths, forms)

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessary {

using UrlFields = std::vector<std::pair<std::string, std::string>>;

class Url {
public:
    static std::string Encode(std::string_view value);
    static std::optional<std::string> Decode(std::string_view text, bool plusIsSpace = false);
    static std::string DecodeLenient(std::string_view text, bool plusIsSpace = false);
    static std::string FormBody(const UrlFields& fields);
    static std::string WithQuery(std::string_view base, const UrlFields& fields);
};

}  // namespace Tessary
