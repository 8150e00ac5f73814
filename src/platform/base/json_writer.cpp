/*
 * Builds JSON text by appending to one string, guided by a stack of flags, one per open container,
 * that tell whether the next entry needs a comma. Keys and values go through BeforeValue before
 * their text is added, and WriteValue walks a JsonValue tree using the same calls. Nesting is not
 * verified, so callers must pair each Begin with its End and put a Key before each value in an
 * object.
 */
#include "platform/base/json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "platform/base/float_chars.h"
#include "platform/base/json_text.h"
#include "platform/base/utf.h"

namespace Tessary {

namespace {

using JsonText::IsJsonNumber;
using JsonText::IsSpace;
using JsonText::IsStructural;

}  // namespace

// Writes the separator due before a key or value. In an array the first entry finds false and sets
// it to true, and the second finds true and adds the comma, giving [1,2]. A value straight after
// its key takes no comma, and neither does one outside any container.
void JsonWriter::BeforeValue() {
    if (afterKey) {
        afterKey = false;
        return;
    }
    if (needComma.empty()) return;
    if (needComma.back()) out += ',';
    needComma.back() = true;
}

JsonWriter& JsonWriter::BeginObject() {
    BeforeValue();
    out += '{';
    needComma.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    // The enclosing container's flag was already set when this object began, so the next sibling
    // gets its comma.
    if (!needComma.empty()) needComma.pop_back();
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
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
    return *this;
}

JsonWriter& JsonWriter::WriteNumber(double value) {
    // This must come before BeforeValue, since WriteNull calls it too and a second call would add
    // a stray comma.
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
    // Falls back to a quoted string before BeforeValue runs, so the separator is written once.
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
        // The stored spelling goes out unchanged, so long integers lose no digits on the way
        // through a double.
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

// Copies the text in runs: `run` marks the first byte not yet written, and bytes that need no
// escape just extend the run. For a, newline, b the newline flushes "a", adds its escape and sets
// run to 2; the final append writes "b".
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
                // The loop's own ++i covers the last byte of the sequence.
                i += n - 1;
                continue;
            }
            to.append(text.data() + run, i - run);
            // Only one byte is skipped, so a three-byte sequence cut to two bytes yields two
            // replacement characters.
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

bool JsonWriter::CanBeBare(std::string_view text) {
    // Keywords and numbers would read back as another kind of value.
    if (text.empty() || text == "true" || text == "false" || text == "null" || IsJsonNumber(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Spaces and structural characters would end the token early when it is read back.
            if (c < 0x20 || c == 0x7F || IsStructural(c) || IsSpace(c)) return false;
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text, i);
        // Malformed UTF-8 is refused here, which sends the text to the quoted path where
        // AppendEscaped replaces the bad bytes.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace Tessary
