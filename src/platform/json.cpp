/*
 * Turns JSON text into a tree of JsonValue nodes and writes such a tree, or a stream of calls,
 * back out as text. JsonReader::Parse hands the text to a one-shot parser that walks it once as a
 * small state machine and gives either a document or an error with a byte position. Numbers keep
 * their source text beside the double, and unquoted words are kept as strings marked bare, so
 * ToString can repeat both as they were read. Lookups on a tree do not throw for a missing name or
 * a wrong kind; they give a shared null node, an empty list or the caller's default. JsonWriter
 * places the commas itself, but its caller must pair each Begin with its End and follow each Key
 * with one value. Reader and writer share the same number and UTF-8 checks, which keeps what one
 * emits readable by the other.
 */
#include "platform/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/float_chars.h"
#include "platform/log.h"

namespace Tessary {

namespace {

constexpr std::string_view Tag = "[Json]";

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// These bytes end an unquoted token, so a bare string can hold none of them; ReadToken and
// CanBeBare both rely on this one list.
bool IsStructural(unsigned char c) {
    return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the well-formed UTF-8 sequence of two or more bytes at i, 0 when it is not one
// (stray continuation bytes, overlongs, surrogates, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    // i must be inside s. ASCII bytes also give 0, so callers handle bytes below 0x80 before they
    // come here.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t length;
    // Bounds for the second byte only. Some lead bytes narrow them: ED A0 80 would encode the
    // surrogate U+D800, so after ED the second byte may go no higher than 9F, and F4 90 would
    // start past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 < 0xC2) return 0;
    if (b0 < 0xE0) {
        length = 2;
    } else if (b0 < 0xF0) {
        length = 3;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 < 0xF5) {
        length = 4;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Written as a subtraction because i is below s.size(), so it cannot wrap; it must come before
    // any read of s[i + 1].
    if (s.size() - i < length) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < low || b1 > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return length;
}

// Follows the strict JSON grammar by hand, so "01", "+1", ".5", "1." and "NaN" are all refused and
// end up as text instead.
bool IsJsonNumber(std::string_view t) {
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && t[i] == '-') ++i;
    if (i >= n) return false;
    // A leading zero stands alone: for "01" the scan stops at index 1, no later part matches, and
    // the final length check fails.
    if (t[i] == '0') {
        ++i;
    } else if (IsDigit(static_cast<unsigned char>(t[i]))) {
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !IsDigit(static_cast<unsigned char>(t[i]))) return false;
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !IsDigit(static_cast<unsigned char>(t[i]))) return false;
        while (i < n && IsDigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    return i == n;
}

// The value of a valid JSON number; overflow gives an infinity, underflow zero.
double NumberValue(std::string_view t) {
    double value = 0;
    const auto [end, ec] = FloatFromChars(t.data(), t.data() + t.size(), value);
    // The sign of the exponent tells the two range errors apart: "1e-999" becomes 0.0 and "-1e999"
    // becomes minus infinity. The sign of the number is kept for zero too.
    if (ec == std::errc::result_out_of_range) {
        const bool negative = !t.empty() && t[0] == '-';
        const auto e = t.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return value;
}

std::optional<std::int64_t> WholeInteger(std::string_view t) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must be used up, so "12abc" and "12 " give nothing, as does a number beyond
    // 64 bits.
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return value;
}

// Strings count only when they are plain integers, so the string "1e3" gives nothing while the
// number 1e3 gives 1000.
std::optional<std::int64_t> IntegralOf(const JsonValue& v) {
    if (v.IsString()) return WholeInteger(v.Text());
    if (!v.IsNumber()) return std::nullopt;
    const std::string& t = v.Text();
    // Integers are read from their text and not from the double, which would round values above
    // 2^53 such as 9007199254740993.
    if (t.find_first_of(".eE") == std::string::npos) return WholeInteger(t);
    const double d = v.AsDouble();
    // 2^63 is exact as a double; the cast is defined only strictly inside the range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Expects a code point that is not a surrogate, which ReadEscape makes sure of. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Control and non-ASCII bytes are shown in hex so that error messages stay printable; a line feed
// reads as "byte 0x0A".
std::string Describe(unsigned char c) {
    if (c >= 0x20 && c < 0x7F) return fmt::format("'{}'", static_cast<char>(c));
    return fmt::format("byte 0x{:02X}", c);
}

// Gives Items() something to return by reference when the value is not an array; the static
// outlives every caller.
const std::vector<JsonValue>& NoItems() {
    static const std::vector<JsonValue> none;
    return none;
}

const std::vector<JsonValue::Member>& NoMembers() {
    static const std::vector<JsonValue::Member> none;
    return none;
}

}  // namespace

namespace Detail {

// Containers are kept on an explicit stack rather than the call stack, so that hostile
// nesting ends in an error instead of a stack overflow.
class JsonParser {
public:
    // maxDepth must not be negative, since the cast would turn it into a huge limit;
    // JsonReader::Parse clamps it to at least 1 first.
    JsonParser(std::string_view text, int maxDepth) : s(text), maxDepth(static_cast<std::size_t>(maxDepth)) {}

    // Call once per parser: it consumes root and error. Exceptions from allocation or formatting
    // during the parse are turned into an error result with the document cleared, so callers check
    // one thing only.
    JsonParseResult Run() {
        JsonParseResult result;
        try {
            if (auto root = ParseDocument()) result.document = std::move(*root);
            else result.error = std::move(error);
        } catch (const std::bad_alloc&) {
            result.document.reset();
            result.error = fmt::format("out of memory at byte {}", pos);
        } catch (const std::exception& e) {
            result.document.reset();
            result.error = fmt::format("{} at byte {}", e.what(), pos);
        }
        return result;
    }

private:
    // What the next non-space byte may be. The "OrEnd" forms apply right after an opening bracket,
    // where an empty container may close. {"a":1} goes through Value, KeyOrEnd, Colon, Value and
    // CommaOrEnd.
    enum class Expect { Value, ValueOrEnd, KeyOrEnd, Key, Colon, CommaOrEnd };

    // The slot that receives the next value: the document itself, or a new item or member of
    // the innermost open container. Items of an open container gather in a buffer kept per
    // depth and move into the container, sized once, when it closes; the open containers
    // stay put because nothing is added to their parent's buffer while they are open.
    JsonValue& NextSlot() {
        if (open.empty()) return root;
        // In [1,[2]] the outer array gathers in items[0]. The inner array is itself items[0][1],
        // and its 2 goes to items[1] until the inner array closes.
        const std::size_t depth = open.size() - 1;
        if (open.back()->kind == JsonKind::Array) return items[depth].emplace_back();
        // The key is moved out here, so this must run exactly once per member, after the name has
        // been read. ReadString clears key before it is filled again.
        return members[depth].emplace_back(std::move(key), JsonValue()).second;
    }

    void Open(JsonValue& container) {
        open.push_back(&container);
        // Growing the outer vectors moves the inner ones, which keep their heap storage, so the
        // pointers in open to elements of shallower buffers stay valid.
        if (items.size() < open.size()) {
            items.resize(open.size());
            members.resize(open.size());
        }
    }

    // Needs at least one open container. The container lives one depth up from the buffer being
    // emptied, so the two never overlap.
    void Close() {
        const std::size_t depth = open.size() - 1;
        JsonValue& container = *open.back();
        if (container.kind == JsonKind::Array) {
            auto& buffer = items[depth];
            container.items.assign(std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            // clear() keeps the capacity, so the next container at this depth reuses the buffer
            // without growing it again.
            buffer.clear();
        } else {
            auto& buffer = members[depth];
            container.members.assign(std::make_move_iterator(buffer.begin()), std::make_move_iterator(buffer.end()));
            buffer.clear();
        }
        open.pop_back();
    }

    std::optional<JsonValue> ParseDocument() {
        // A UTF-8 byte order mark is skipped but still counted, so reported positions are offsets
        // into the text as given.
        if (s.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
        Expect expect = Expect::Value;
        for (;;) {
            SkipSpace();
            // Running out here is an error even at depth 0, because a finished document leaves the
            // loop before coming back to this test.
            if (pos >= s.size()) {
                Fail(open.empty() && expect == Expect::Value ? "empty document" : "unexpected end of input");
                return std::nullopt;
            }
            const auto c = static_cast<unsigned char>(s[pos]);
            // Inside this switch, break means a value has just been completed, while continue
            // means the parser is still part-way through one and goes round for the next byte.
            switch (expect) {
            case Expect::Value:
            case Expect::ValueOrEnd:
                // Only an array just opened may close here. After a comma the state is plain
                // Value, so [1,] is refused with "unexpected ']'".
                if (c == ']' && expect == Expect::ValueOrEnd) {
                    ++pos;
                    Close();
                    break;
                }
                if (c == '[' || c == '{') {
                    // Checked before the container is pushed: with a limit of 2, "[[" is accepted
                    // and a third bracket fails.
                    if (open.size() >= maxDepth) {
                        Fail(fmt::format("nesting deeper than {}", maxDepth));
                        return std::nullopt;
                    }
                    // The kind must be set before Open, as NextSlot and Close look at it to choose
                    // between the item and member buffers.
                    JsonValue& slot = NextSlot();
                    slot.kind = c == '[' ? JsonKind::Array : JsonKind::Object;
                    Open(slot);
                    ++pos;
                    expect = c == '[' ? Expect::ValueOrEnd : Expect::KeyOrEnd;
                    continue;
                }
                if (c == '"') {
                    // The slot is taken first so that the string is read straight into its final
                    // place. A failure leaves it half filled, but then the whole tree is dropped.
                    JsonValue& slot = NextSlot();
                    slot.kind = JsonKind::String;
                    if (!ReadString(slot.text)) return std::nullopt;
                } else if (IsStructural(c)) {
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
                const bool inArray = open.back()->kind == JsonKind::Array;
                const char end = inArray ? ']' : '}';
                if (c == ',') {
                    ++pos;
                    // A comma demands another entry: Key, unlike KeyOrEnd, does not accept '}', so
                    // {"a":1,} fails.
                    expect = inArray ? Expect::Value : Expect::Key;
                    continue;
                }
                // The innermost container decides which bracket fits, so [1} reports "expected ','
                // or ']', found '}'".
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
        // Only white space may follow the document; "1 2" fails at the 2.
        SkipSpace();
        if (pos < s.size()) {
            Fail(fmt::format("unexpected {} after the document", Describe(static_cast<unsigned char>(s[pos]))));
            return std::nullopt;
        }
        return std::move(root);
    }

    void SkipSpace() {
        while (pos < s.size() && IsSpace(static_cast<unsigned char>(s[pos]))) ++pos;
    }

    // Records pos as it stands, so callers must not move it past the offending byte before
    // calling.
    void Fail(std::string_view what) { error = fmt::format("{} at byte {}", what, pos); }

    // pos is at the opening quote; on success it is past the closing one.
    bool ReadString(std::string& out) {
        out.clear();
        // Offset of the opening quote, which hides the container stack of the same name in this
        // function. The unterminated error reports it because pos has reached the end of the text
        // by then.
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
                // Plain bytes are copied in runs. For ab\ncd, "ab" is appended at the backslash,
                // the escape adds a line feed, and run restarts at "c".
                out.append(s.data() + run, pos - run);
                if (!ReadEscape(out)) return false;
                run = pos;
            } else if (c < 0x20) {
                Fail(fmt::format("{} inside a string", Describe(c)));
                return false;
            } else if (c < 0x80) {
                ++pos;
            } else {
                const std::size_t n = Utf8SequenceLength(s, pos);
                if (n == 0) {
                    Fail("invalid UTF-8 inside a string");
                    return false;
                }
                pos += n;
            }
        }
        error = fmt::format("unterminated string starting at byte {}", open);
        return false;
    }

    // pos is at the backslash.
    bool ReadEscape(std::string& out) {
        // On failure pos stays at the backslash, so the messages point to the start of the escape.
        // On success it is moved past the whole escape.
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
            if (!ReadHex4(pos + 2, cp)) return false;
            // Just past the backslash, the u and the four digits.
            std::size_t next = pos + 6;
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                Fail("unpaired low surrogate");
                return false;
            }
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                char32_t low = 0;
                // The order matters: the bounds test guards both index reads, and low is filled in
                // before it is compared. An error set by ReadHex4 is replaced by the message
                // below.
                if (next + 1 >= s.size() || s[next] != '\\' || s[next + 1] != 'u' || !ReadHex4(next + 2, low) ||
                    low < 0xDC00 || low > 0xDFFF) {
                    Fail("unpaired high surrogate");
                    return false;
                }
                // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600, which is stored as one four-byte sequence.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                next += 6;
            }
            AppendUtf8(out, cp);
            pos = next;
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
        // Never empty: the caller has ruled out space and structural bytes, and a control byte at
        // the start has already failed.
        const std::string_view token = s.substr(start, pos - start);
        JsonValue& value = NextSlot();
        // A new slot is already null, so there is nothing to set. The keywords match in lower case
        // only; "True" becomes a bare string.
        if (token == "null") return true;
        if (token == "true" || token == "false") {
            value.kind = JsonKind::Bool;
            value.boolean = token == "true";
            return true;
        }
        // The spelling is kept for numbers as well, so 1.50 is written back as 1.50 and long
        // integers keep all their digits.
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
    // Points into root and into the buffers below, so these must not gain elements at a depth
    // whose last element is still open.
    std::vector<JsonValue*> open;   // the open containers, outermost first
    std::vector<std::vector<JsonValue>> items;            // per depth, of the open array there
    std::vector<std::vector<JsonValue::Member>> members;  // per depth, of the open object there
};

}  // namespace Detail

// ---- JsonValue ----

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind = JsonKind::Bool;
    v.boolean = value;
    return v;
}

JsonValue JsonValue::Number(double value) {
    // JSON has no spelling for infinity or NaN, so these become a null value.
    if (!std::isfinite(value)) return {};
    char buffer[32];
    const auto [end, ec] = FloatToChars(buffer, buffer + sizeof buffer, value);
    JsonValue v;
    v.kind = JsonKind::Number;
    v.number = value;
    v.text.assign(buffer, ec == std::errc() ? end : buffer);
    return v;
}

JsonValue JsonValue::NumberText(std::string text) {
    // Text that is not a JSON number is kept as an ordinary string: "007" gives a quoted string,
    // not the number 7.
    if (!IsJsonNumber(text)) return String(std::move(text));
    JsonValue v;
    v.kind = JsonKind::Number;
    v.number = NumberValue(text);
    v.text = std::move(text);
    return v;
}

JsonValue JsonValue::String(std::string text) {
    JsonValue v;
    v.kind = JsonKind::String;
    v.text = std::move(text);
    return v;
}

JsonValue JsonValue::BareToken(std::string text) {
    // The text is not checked here; WriteBareToken decides at output whether it can go without
    // quotes.
    JsonValue v = String(std::move(text));
    v.bare = true;
    return v;
}

JsonValue JsonValue::Array() {
    JsonValue v;
    v.kind = JsonKind::Array;
    return v;
}

JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind = JsonKind::Object;
    return v;
}

const JsonValue& JsonValue::NullNode() {
    // One shared constant, so chains such as v["a"]["b"] work when "a" is missing, and reading
    // never inserts a member.
    static const JsonValue null;
    return null;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
    const JsonValue* found = Find(key);
    return found ? *found : NullNode();
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    if (kind != JsonKind::Array || index >= items.size()) return NullNode();
    return items[index];
}

bool JsonValue::Has(std::string_view key) const { return Find(key) != nullptr; }

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != JsonKind::Object) return nullptr;
    // Linear search in document order. The parser keeps repeated names as separate members, and
    // the first one is found.
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

JsonValue* JsonValue::Find(std::string_view key) {
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<JsonValue*>(std::as_const(*this).Find(key));
}

const std::vector<JsonValue::Member>& JsonValue::Members() const {
    return kind == JsonKind::Object ? members : NoMembers();
}

const std::vector<JsonValue>& JsonValue::Items() const { return kind == JsonKind::Array ? items : NoItems(); }

std::size_t JsonValue::Size() const {
    if (kind == JsonKind::Array) return items.size();
    if (kind == JsonKind::Object) return members.size();
    return 0;
}

int JsonValue::AsInt(int def) const {
    const auto v = IntegralOf(*this);
    // Out of range means the default, not the nearest limit: with a 32-bit int, 3000000000 gives
    // def.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(*v);
}

std::int64_t JsonValue::AsInt64(std::int64_t def) const { return IntegralOf(*this).value_or(def); }

double JsonValue::AsDouble(double def) const {
    if (kind == JsonKind::Number) return number;
    if (kind == JsonKind::String && IsJsonNumber(text)) return NumberValue(text);
    return def;
}

bool JsonValue::AsBool(bool def) const {
    if (kind == JsonKind::Bool) return boolean;
    // Text is accepted, quoted or bare, but numbers are not: 1 gives def.
    if (kind == JsonKind::String) {
        if (text == "true") return true;
        if (text == "false") return false;
    }
    return def;
}

std::string JsonValue::AsString(std::string def) const {
    switch (kind) {
    case JsonKind::String:
    // A number is returned as it was spelled, not reformatted from the double.
    case JsonKind::Number: return text;
    case JsonKind::Bool: return boolean ? "true" : "false";
    default: return def;
    }
}

JsonValue& JsonValue::Set(std::string key, JsonValue value) & {
    // A null value turns into an object on its first Set, and likewise into an array on its first
    // Push. Any other kind is left as it was and logged.
    if (kind == JsonKind::Null) kind = JsonKind::Object;
    if (kind != JsonKind::Object) {
        Log::Error("{} Set(\"{}\") on a value that is not an object; nothing changed", Tag, key);
        return *this;
    }
    // Replacing keeps the member's position; a new name goes at the end. Either way, references
    // got earlier from Find or Members may no longer hold what they did.
    if (JsonValue* existing = Find(key)) *existing = std::move(value);
    else members.emplace_back(std::move(key), std::move(value));
    return *this;
}

JsonValue& JsonValue::Push(JsonValue value) & {
    if (kind == JsonKind::Null) kind = JsonKind::Array;
    if (kind != JsonKind::Array) {
        Log::Error("{} Push on a value that is not an array; nothing changed", Tag);
        return *this;
    }
    items.push_back(std::move(value));
    return *this;
}

bool JsonValue::Remove(std::string_view key) {
    if (kind != JsonKind::Object) return false;
    const auto it = std::find_if(members.begin(), members.end(), [&](const Member& m) { return m.first == key; });
    if (it == members.end()) return false;
    // Takes out the first match only, so a repeated name is still found afterwards with its next
    // value.
    members.erase(it);
    return true;
}

std::string JsonValue::ToString() const {
    JsonWriter writer;
    writer.WriteValue(*this);
    return writer.Take();
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case JsonKind::Null: return true;
    case JsonKind::Bool: return a.boolean == b.boolean;
    // Compared by value, so 1 equals 1.0 though their texts differ. For strings, likewise, being
    // bare makes no difference.
    case JsonKind::Number: return a.number == b.number;
    case JsonKind::String: return a.text == b.text;
    case JsonKind::Array: return a.items == b.items;
    // Order counts: {"a":1,"b":2} does not equal the same members the other way round.
    case JsonKind::Object: return a.members == b.members;
    }
    return false;
}

// ---- JsonReader ----

JsonParseResult JsonReader::Parse(std::string_view text, int maxDepth) {
    // A limit below 1 is raised to 1 and one above kMaxDepthLimit is lowered to it, without an
    // error.
    return Detail::JsonParser(text, std::clamp(maxDepth, 1, kMaxDepthLimit)).Run();
}

// ---- JsonWriter ----

void JsonWriter::BeforeValue() {
    // needComma has one flag per open container, set once it holds an entry. In {"a":1,"b":2}
    // Key("a") sets the flag, the 1 follows its key without a comma, and Key("b") writes the
    // comma. At the top level the stack is empty and none is written.
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (needComma.empty()) return;
    if (needComma.back()) out += ',';
    needComma.back() = true;
}

JsonWriter& JsonWriter::BeginObject() {
    // Must come before the push, since the comma belongs to the enclosing container and not to the
    // new one.
    BeforeValue();
    out += '{';
    needComma.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    if (!needComma.empty()) needComma.pop_back();
    // Otherwise a key left without a value would swallow the comma before the next entry of the
    // enclosing container.
    afterKey = false;
    out += '}';
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    BeforeValue();
    out += '[';
    needComma.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    if (!needComma.empty()) needComma.pop_back();
    afterKey = false;
    out += ']';
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    BeforeValue();
    AppendEscaped(out, name);
    out += ':';
    afterKey = true;
    return *this;
}

JsonWriter& JsonWriter::WriteString(std::string_view text) {
    BeforeValue();
    AppendEscaped(out, text);
    return *this;
}

JsonWriter& JsonWriter::WriteInt(std::int64_t value) {
    BeforeValue();
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::WriteNumber(double value) {
    // Hands over before BeforeValue, because WriteNull calls it too and a second call would add a
    // stray comma. WriteBareToken keeps to the same order.
    if (!std::isfinite(value)) return WriteNull();
    BeforeValue();
    char buffer[32];
    const auto [end, ec] = FloatToChars(buffer, buffer + sizeof buffer, value);
    if (ec == std::errc()) out.append(buffer, end);
    else out += "null";
    return *this;
}

JsonWriter& JsonWriter::WriteBool(bool value) {
    BeforeValue();
    out += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::WriteNull() {
    BeforeValue();
    out += "null";
    return *this;
}

JsonWriter& JsonWriter::WriteBareToken(std::string_view text) {
    if (!CanBeBare(text)) return WriteString(text);
    BeforeValue();
    out += text;
    return *this;
}

JsonWriter& JsonWriter::WriteValue(const JsonValue& value) {
    switch (value.Kind()) {
    case JsonKind::Null: return WriteNull();
    case JsonKind::Bool: return WriteBool(value.AsBool());
    case JsonKind::Number:
        BeforeValue();
        // The stored text goes out unchanged, so a parsed number does not lose digits through the
        // double.
        out += value.Text();
        return *this;
    case JsonKind::String: return value.IsBare() ? WriteBareToken(value.Text()) : WriteString(value.Text());
    case JsonKind::Array:
        BeginArray();
        for (const JsonValue& item : value.Items()) WriteValue(item);
        return EndArray();
    case JsonKind::Object:
        BeginObject();
        for (const auto& [name, member] : value.Members()) {
            Key(name);
            WriteValue(member);
        }
        return EndObject();
    }
    return *this;
}

void JsonWriter::AppendEscaped(std::string& to, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    to += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A bad sequence would make the whole document unreadable; write U+FFFD instead.
            const std::size_t n = Utf8SequenceLength(text, i);
            if (n > 0) {
                // One less than the length, as the loop adds the last step itself.
                i += n - 1;
                continue;
            }
            to.append(text.data() + run, i - run);
            // Only this one byte is replaced and the scan resumes at the next, so a cut-off E2 82
            // at the end gives two U+FFFD.
            run = i + 1;
            to += "\xEF\xBF\xBD";
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        to.append(text.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': to += "\\\""; break;
        case '\\': to += "\\\\"; break;
        case '\n': to += "\\n"; break;
        case '\r': to += "\\r"; break;
        case '\t': to += "\\t"; break;
        case '\b': to += "\\b"; break;
        case '\f': to += "\\f"; break;
        default:
            to += "\\u00";
            to += hex[c >> 4];
            to += hex[c & 0xF];
        }
    }
    to.append(text.data() + run, text.size() - run);
    to += '"';
}

// Mirrors the bytes at which ReadToken stops or fails, so the two must change together. "abc" may
// go bare; "a b", "12" and "x:y" need quotes.
bool JsonWriter::CanBeBare(std::string_view text) {
    // Keywords and numbers would read back as another kind of value.
    if (text.empty() || text == "true" || text == "false" || text == "null" || IsJsonNumber(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F || IsStructural(c) || IsSpace(c)) return false;
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace Tessary
