#pragma once
// JSON for the game's documents: the save file, downloaded configuration, server answers.
//
//   JsonValue     a node: null, bool, number, string, array or object (members keep their order)
//   JsonReader    the tolerant reader: an unquoted token where a value belongs is a string,
//                 so the save file's board rows [ك,ت,-] read as three texts
//   JsonWriter    a compact writer (no white space) that can also write bare tokens; it
//                 writes bad UTF-8 as U+FFFD, so its output always reads back
//
// Reading never throws and never crashes on bad input: it gives no document and an error
// naming the byte offset. Missing members and indexes read as a shared null node, so chains
// such as doc["a"]["b"].AsInt() are always safe; a null reads as 0, empty text or empty list.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tessary {

enum class JsonKind { Null, Bool, Number, String, Array, Object };

namespace Detail {
class JsonParser;
}

class JsonValue {
public:
    using Member = std::pair<std::string, JsonValue>;

    JsonValue() = default;  // null

    // Factories.
    static JsonValue Null() { return {}; }
    static JsonValue Bool(bool value);
    static JsonValue Number(double value);  // NaN and infinities are written as null
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    static JsonValue Number(T value);       // exact: keeps the decimal text
    static JsonValue NumberText(std::string text);  // text must be a JSON number; else a string
    static JsonValue String(std::string text);
    static JsonValue BareToken(std::string text);  // a string written without quotes when it can be
    static JsonValue Array();
    static JsonValue Object();

    JsonKind Kind() const { return kind; }
    bool IsNull() const { return kind == JsonKind::Null; }
    bool IsBool() const { return kind == JsonKind::Bool; }
    bool IsNumber() const { return kind == JsonKind::Number; }
    bool IsString() const { return kind == JsonKind::String; }
    bool IsArray() const { return kind == JsonKind::Array; }
    bool IsObject() const { return kind == JsonKind::Object; }
    bool IsBare() const { return bare; }  // a string that was (or will be) an unquoted token

    // Lookup; the shared null node when absent or when this is not an object or array.
    const JsonValue& operator[](std::string_view key) const;  // first member of that name
    const JsonValue& operator[](std::size_t index) const;
    bool Has(std::string_view key) const;
    const JsonValue* Find(std::string_view key) const;  // nullptr when absent
    JsonValue* Find(std::string_view key);

    const std::vector<Member>& Members() const;    // empty unless an object
    const std::vector<JsonValue>& Items() const;   // empty unless an array
    std::size_t Size() const;                      // items, members, or 0

    // Conversions; def when the value does not convert.
    int AsInt(int def = 0) const;                  // integral number in range, or a string that is one
    std::int64_t AsInt64(std::int64_t def = 0) const;
    double AsDouble(double def = 0) const;         // number, or a string that is one
    bool AsBool(bool def = false) const;           // true/false, also as text
    std::string AsString(std::string def = "") const;  // text; a number's source text; "true"/"false"
    const std::string& Text() const { return text; }   // string text or number source text, no copy

    // Building. Set and Push turn a null into an object or array; on another kind they log an
    // error and change nothing. Set replaces the first member of that name, or appends.
    JsonValue& Set(std::string key, JsonValue value) &;
    JsonValue&& Set(std::string key, JsonValue value) && { return std::move(Set(std::move(key), std::move(value))); }
    JsonValue& Push(JsonValue value) &;
    JsonValue&& Push(JsonValue value) && { return std::move(Push(std::move(value))); }
    bool Remove(std::string_view key);  // the first member of that name

    // Compact text, no white space; bare tokens stay bare.
    std::string ToString() const;

    // Same kind and content; numbers compare by value, member order counts, bareness does not.
    friend bool operator==(const JsonValue& a, const JsonValue& b);

    static const JsonValue& NullNode();

private:
    friend class Detail::JsonParser;

    JsonKind kind = JsonKind::Null;
    bool boolean = false;
    bool bare = false;
    double number = 0;
    std::string text;               // string value, or the number as written
    std::vector<JsonValue> items;
    std::vector<Member> members;
};

struct JsonParseResult {
    std::optional<JsonValue> document;  // none on failure
    std::string error;                  // "<what> at byte <offset>" on failure, else empty

    explicit operator bool() const { return document.has_value(); }
};

class JsonReader {
public:
    static constexpr int kDefaultMaxDepth = 256;
    static constexpr int kMaxDepthLimit = 4096;  // values are freed and written recursively

    // Accepts one document with optional white space and a UTF-8 byte-order mark before it.
    // Nesting deeper than maxDepth (clamped to 1..kMaxDepthLimit) is an error.
    static JsonParseResult Parse(std::string_view text, int maxDepth = kDefaultMaxDepth);
};

class JsonWriter {
public:
    // Containers; commas between items and members are written for you.
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view name);       // escaped like a string

    JsonWriter& WriteString(std::string_view text);  // escapes " \ and control characters only
    JsonWriter& WriteInt(std::int64_t value);
    JsonWriter& WriteNumber(double value);        // shortest text that reads back; null if not finite
    JsonWriter& WriteBool(bool value);
    JsonWriter& WriteNull();
    // The text as is, unquoted, when the reader would read it back as that text; otherwise
    // (empty, white space, structural or control characters, bad UTF-8) as a quoted string.
    JsonWriter& WriteBareToken(std::string_view text);
    JsonWriter& WriteValue(const JsonValue& value);

    const std::string& Text() const { return out; }
    std::string Take() { return std::move(out); }

    static void AppendEscaped(std::string& to, std::string_view text);  // quotes included
    static bool CanBeBare(std::string_view text);

private:
    void BeforeValue();

    std::string out;
    std::vector<bool> needComma;  // one per open container
    bool afterKey = false;
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
JsonValue JsonValue::Number(T value) {
    JsonValue v;
    v.kind = JsonKind::Number;
    v.number = static_cast<double>(value);
    v.text = std::to_string(value);
    return v;
}

}  // namespace Tessary
