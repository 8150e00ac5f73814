/*
 * Percent-encodes and decodes text and assembles form bodies and query strings. FormBody encodes
 * names and values and joins them, and WithQuery places that result in an address. Both decoders
 * share DecodeInto and differ only in how they treat a broken escape.
 */
#include "platform/base/url.h"

namespace Tessary {

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several escapes. A space becomes %20
// and a plus %2B, so the result decodes the same whether or not plusIsSpace is set.
std::string Url::Encode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

namespace {

// False at a broken escape when `strict`; otherwise a broken escape is copied as it is.
bool DecodeInto(std::string_view text, bool plusIsSpace, bool strict, std::string& out) {
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text; a '%' with fewer than two characters after it
            // counts as broken.
            const int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
            if (strict) return false;
            // Only the '%' is copied and the scan goes on with the next character, so "%%41"
            // becomes "%A".
            out += c;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> Url::Decode(std::string_view text, bool plusIsSpace) {
    std::string out;
    if (!DecodeInto(text, plusIsSpace, true, out)) return std::nullopt;
    return out;
}

std::string Url::DecodeLenient(std::string_view text, bool plusIsSpace) {
    std::string out;
    DecodeInto(text, plusIsSpace, false, out);
    return out;
}

std::string Url::FormBody(const UrlFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // After the first pair `out` holds at least "=", so this test works even for empty names
        // and values.
        if (!out.empty()) out += '&';
        out += Encode(name);
        out += '=';
        out += Encode(value);
    }
    return out;
}

std::string Url::WithQuery(std::string_view base, const UrlFields& fields) {
    std::string out(base);
    if (fields.empty()) return out;
    // The fragment is cut off first, so a '?' inside it is not taken for a query, and is put back
    // last: "p?a=1#top" with k=v becomes "p?a=1&k=v#top".
    const auto fragment = out.find('#');
    std::string tail;
    if (fragment != std::string::npos) {
        tail = out.substr(fragment);
        out.erase(fragment);
    }
    const bool hasQuery = out.find('?') != std::string::npos;
    if (!hasQuery) out += '?';
    else if (out.back() != '?' && out.back() != '&') out += '&';
    out += FormBody(fields);
    return out + tail;
}

}  // namespace Tessary
