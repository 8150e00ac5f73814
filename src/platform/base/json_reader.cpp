// The tolerant reader: JSON, and bare tokens as text values.
#include "platform/base/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>

#include "platform/base/json_text.h"
#include "platform/base/log.h"
#include "platform/base/utf.h"

namespace Tessary {

namespace {

using JsonText::IsJsonNumber;
using JsonText::IsSpace;
using JsonText::IsStructural;
using JsonText::NumberValue;

// Returns 0 to 15, or -1 for a byte that is no hex digit; ReadHex4 relies on the negative value to
// refuse the escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Names a byte for an error message. Printable ASCII appears in quotes and the rest as hex, so a
// line feed reads "byte 0x0A" and a stray UTF-8 byte never gets into the message raw.
std::string Describe(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
    return fmt::format("byte 0x{:02X}", c);
}

}  // namespace

namespace Detail {

// Containers are kept on an explicit stack rather than the call stack, so that hostile
// nesting ends in an error instead of a stack overflow.
class JsonParser {
public:
    // Keeps only a view, so the text must outlive the parser. maxDepth must already be at least 1:
    // a negative one would turn into a huge limit in the cast.
    JsonParser(std::string_view text, int maxDepth) : s(text), maxDepth(static_cast<std::size_t>(maxDepth)) {}

    // Good for one call per parser, because pos is never rewound and root is moved out on success.
    JsonParseResult Run() {
        JsonParseResult result;
        try {
            // ParseDocument sets error on each path that returns nothing, so a failed result
            // carries a message.
            if (auto root = ParseDocument()) result.document = std::move(*root);
            else result.error = std::move(error);
        } catch (const std::bad_alloc&) {
            result.document.reset();
            result.error = fmt::format("out of memory at byte {}", pos);
        } catch (const std::exception& e) {
            // Turns other library exceptions into an ordinary failure, which keeps the promise
            // that reading never throws on bad input.
            result.document.reset();
            result.error = fmt::format("{} at byte {}", e.what(), pos);
        }
        return result;
    }

private:
    // What may come next. The OrEnd forms of value and key hold only right after an opening
    // bracket, which is why "[]" is accepted while "[1,]" fails: after the comma the state is
    // plain Value, and ']' is then unexpected.
    enum class Expect { Value, ValueOrEnd, KeyOrEnd, Key, Colon, CommaOrEnd };

    // The slot that receives the next value: the document itself, or a new item or member of
    // the innermost open container. Items of an open container gather in a buffer kept per
    // depth and move into the container, sized once, when it closes; the open containers
    // stay put because nothing is added to their parent's buffer while they are open.
    JsonValue& NextSlot() {
        if (open.empty()) return root;
        const std::size_t depth = open.size() - 1;
        if (open.back()->kind == JsonKind::Array) return items[depth].emplace_back();
        // Moving from key is fine because ReadString clears it before reading the next name.
        // Duplicate names are not checked here; each gets its own member, in source order.
        return members[depth].emplace_back(std::move(key), JsonValue()).second;
    }

    void Open(JsonValue& container) {
        open.push_back(&container);
        // The buffer lists only grow, so a later container at the same depth reuses the buffer of
        // an earlier one. Growing them moves the inner vectors but not their elements, so the
        // pointers in open stay valid.
        if (items.size() < open.size()) {
            items.resize(open.size());
            members.resize(open.size());
        }
    }

    // Moves the gathered children into the innermost container and pops it. In [1,[2]] the 2 waits
    // in items[1] and the inner array itself is items[0][1]; closing the inner array empties
    // items[1] into it, and closing the outer one then moves items[0] into root.
    void Close() {
        const std::size_t depth = open.size() - 1;
        JsonValue& container = *open.back();
        if (container.kind == JsonKind::Array) {
            auto& buffer = items[depth];
            container.items.assign(std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            buffer.clear();
        } else {
            auto& buffer = members[depth];
            container.members.assign(std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            buffer.clear();
        }
        open.pop_back();
    }

    std::optional<JsonValue> ParseDocument() {
        // Skips a byte-order mark. Offsets in errors still count its three bytes.
        if (s.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        Expect expect = Expect::Value;
        for (;;) {
            SkipSpace();
            if (pos >= s.size()) {
                // Input that stops inside a container, such as {"a": with nothing after it, also
                // expects a value, so the open stack tells it apart from an empty document.
                Fail(open.empty() && expect == Expect::Value ? "empty document" : "unexpected end of input");
                return std::nullopt;
            }
            const auto c = static_cast<unsigned char>(s[pos]);
            switch (expect) {
            case Expect::Value:
            case Expect::ValueOrEnd:
                if (c == ']' && expect == Expect::ValueOrEnd) {
                    ++pos;
                    Close();
                    // In this switch, break means a value has just been completed and goes on to
                    // the check below it; continue means the value or member is still unfinished.
                    break;
                }
                if (c == '[' || c == '{') {
                    // Counts the containers already open, before adding this one: with a limit of
                    // 1, "[]" passes and "[[" fails at its second bracket.
                    if (open.size() >= maxDepth) {
                        Fail(fmt::format("nesting deeper than {}", maxDepth));
                        return std::nullopt;
                    }
                    // The slot has to be taken before Open, while the parent is still the
                    // innermost container. Its kind is set first too, since NextSlot and Close
                    // read it to choose between items and members.
                    JsonValue& slot = NextSlot();
                    slot.kind = c == '[' ? JsonKind::Array : JsonKind::Object;
                    Open(slot);
                    ++pos;
                    expect = c == '[' ? Expect::ValueOrEnd : Expect::KeyOrEnd;
                    continue;
                }
                if (c == '"') {
                    JsonValue& slot = NextSlot();
                    slot.kind = JsonKind::String;
                    if (!ReadString(slot.text)) return std::nullopt;
                } else if (IsStructural(c)) {
                    // Refusing structural characters here also means ReadToken starts on a byte
                    // that belongs to a token, so it never yields an empty one.
                    Fail(fmt::format("unexpected {}", Describe(c)));
                    return std::nullopt;
                } else if (!ReadToken()) {
                    return std::nullopt;
                }
                break;
            case Expect::KeyOrEnd:
            case Expect::Key:
                if (c == '}' && expect == Expect::KeyOrEnd) {
                    ++pos;
                    Close();
                    break;
                }
                // The tolerance for bare tokens covers values only: {a:1} is an error.
                if (c != '"') {
                    Fail(fmt::format("expected a member name in quotes, found {}", Describe(c)));
                    return std::nullopt;
                }
                if (!ReadString(key)) return std::nullopt;
                expect = Expect::Colon;
                continue;
            case Expect::Colon:
                if (c != ':') {
                    Fail(fmt::format("expected ':', found {}", Describe(c)));
                    return std::nullopt;
                }
                ++pos;
                expect = Expect::Value;
                continue;
            case Expect::CommaOrEnd: {
                // One state serves both kinds of container, so the innermost one decides which
                // bracket closes it; "[1}" fails with "expected ',' or ']', found '}'".
                const bool inArray = open.back()->kind == JsonKind::Array;
                const char end = inArray ? ']' : '}';
                if (c == ',') {
                    ++pos;
                    expect = inArray ? Expect::Value : Expect::Key;
                    continue;
                }
                if (c != static_cast<unsigned char>(end)) {
                    Fail(fmt::format("expected ',' or '{}', found {}", end, Describe(c)));
                    return std::nullopt;
                }
                ++pos;
                Close();
                break;
            }
            }
            // A value is complete: the document, or the next part of the open container.
            if (open.empty()) break;
            expect = Expect::CommaOrEnd;
        }
        // Only white space may follow the document: "1 2" fails at byte 2.
        SkipSpace();
        if (pos < s.size()) {
            Fail(fmt::format("unexpected {} after the document", Describe(static_cast<unsigned char>(s[pos]))));
            return std::nullopt;
        }
        // root is a member, so without the move the whole tree would be copied.
        return std::move(root);
    }

    void SkipSpace() {
        while (pos < s.size() && IsSpace(static_cast<unsigned char>(s[pos]))) ++pos;
    }

    // Records the current pos, so call it before moving past the offending byte. A later call
    // replaces the earlier message.
    void Fail(std::string_view what) { error = fmt::format("{} at byte {}", what, pos); }

    // pos is at the opening quote; on success it is past the closing one.
    bool ReadString(std::string& out) {
        out.clear();
        const std::size_t open = pos++;
        std::size_t run = pos;  // start of bytes not yet copied
        while (pos < s.size()) {
            const auto c = static_cast<unsigned char>(s[pos]);
            if (c == '"') {
                out.append(s.data() + run, pos - run);
                ++pos;
                return true;
            }
            if (c == '\\') {
                // Plain bytes are copied in runs: the run before the backslash goes out first,
                // then the decoded character, and a new run starts after the escape.
                out.append(s.data() + run, pos - run);
                if (!ReadEscape(out)) return false;
                run = pos;
            } else if (c < 0x20) {
                Fail(fmt::format("{} inside a string", Describe(c)));
                return false;
            } else if (c < 0x80) {
                ++pos;
            } else {
                // Each multi-byte sequence is checked whole and stays in the current run, so
                // accepted text is copied unchanged.
                const std::size_t n = Utf8SequenceLength(s, pos);
                if (n == 0) {
                    Fail("invalid UTF-8 inside a string");
                    return false;
                }
                pos += n;
            }
        }
        // Written without Fail, because pos is at the end of the input by now and the opening
        // quote is the more useful place to name.
        error = fmt::format("unterminated string starting at byte {}", open);
        return false;
    }

    // pos is at the backslash.
    bool ReadEscape(std::string& out) {
        if (pos + 1 >= s.size()) {
            Fail("unterminated escape");
            return false;
        }
        const char e = s[pos + 1];
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            char32_t cp = 0;
            // pos stays on the backslash until the whole escape is decoded, so errors name where
            // the escape begins.
            if (!ReadHex4(pos + 2, cp)) return false;
            std::size_t next = pos + 6;
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                Fail("unpaired low surrogate");
                return false;
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                char32_t low = 0;
                // The length test comes first so the two lookups stay in bounds. Any failure here,
                // bad hex digits in the second half included, is reported as an unpaired high
                // surrogate.
                if (next + 1 >= s.size() || s[next] != '\\' || s[next + 1] != 'u' || !ReadHex4(next + 2, low) ||
                    low < 0xDC00 || low > 0xDFFF) {
                    Fail("unpaired high surrogate");
                    return false;
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                next += 6;
            }
            AppendUtf8(out, cp);
            pos = next;
            // Returns here because 6 or 12 bytes were consumed, not the 2 that the short escapes
            // share below.
            return true;
        }
        default:
            Fail(fmt::format("invalid escape \\{}", Describe(static_cast<unsigned char>(e))));
            return false;
        }
        pos += 2;
        return true;
    }

    bool ReadHex4(std::size_t at, char32_t& cp) {
        if (s.size() < at + 4) {
            Fail("unterminated \\u escape");
            return false;
        }
        cp = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int d = HexDigit(s[at + k]);
            if (d < 0) {
                Fail("invalid \\u escape");
                return false;
            }
            cp = (cp << 4) | static_cast<char32_t>(d);
        }
        return true;
    }

    // An unquoted run up to the next structural character or white space: a keyword, a
    // number, or else a text.
    bool ReadToken() {
        const std::size_t start = pos;
        while (pos < s.size()) {
            const auto c = static_cast<unsigned char>(s[pos]);
            // Tested before the control characters, so that white space below 0x20 ends the token
            // instead of being refused.
            if (IsStructural(c) || IsSpace(c)) break;
            if (c < 0x20 || c == 0x7F) {
                Fail(fmt::format("unexpected {}", Describe(c)));
                return false;
            }
            if (c < 0x80) {
                ++pos;
                continue;
            }
            const std::size_t n = Utf8SequenceLength(s, pos);
            if (n == 0) {
                Fail("invalid UTF-8");
                return false;
            }
            pos += n;
        }
        const std::string_view token = s.substr(start, pos - start);
        // Taken before the keyword tests because null needs a place too: a fresh slot is already
        // null, and [null] must hold one item. Keywords match by exact case, so True becomes a
        // text.
        JsonValue& value = NextSlot();
        if (token == "null") return true;
        if (token == "true" || token == "false") {
            value.kind = JsonKind::Bool;
            value.boolean = token == "true";
            return true;
        }
        // Numbers keep their source text beside the double, so digits a double can't hold are not
        // lost.
        value.text.assign(token);
        if (IsJsonNumber(token)) {
            value.kind = JsonKind::Number;
            value.number = NumberValue(token);
        } else {
            value.kind = JsonKind::String;
            value.bare = true;
        }
        return true;
    }

    std::string_view s;
    std::size_t maxDepth;
    std::size_t pos = 0;
    std::string error;
    JsonValue root;
    std::string key;                // the member name read last, until its value has a slot
    // Points into root and the buffers below, so a buffer must not grow while one of its elements
    // is open.
    std::vector<JsonValue*> open;   // the open containers, outermost first
    std::vector<std::vector<JsonValue>> items;            // per depth, of the open array there
    std::vector<std::vector<JsonValue::Member>> members;  // per depth, of the open object there
};

}  // namespace Detail

JsonParseResult JsonReader::Parse(std::string_view text, int maxDepth) {
    // The clamp turns a limit of 0 or less into 1 and 10000 into 4096, before the constructor
    // casts it to an unsigned type.
    return Detail::JsonParser(text, std::clamp(maxDepth, 1, kMaxDepthLimit)).Run();
}

}  // namespace Tessary
