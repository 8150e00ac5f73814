/*
 * Implements a JSON tree node that stores its kind beside separate fields for boolean, number,
 * text, items and members. Factories fill the fields that belong to one kind, and reads test the
 * kind first, so a mismatch yields a fallback instead of an error. A number carries both a double
 * and its spelling; integer reads and the writer start from the spelling. Set and Push turn a null
 * node into a container, and ToString hands the tree to JsonWriter.
 */
#include "platform/base/json.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "platform/base/float_chars.h"
#include "platform/base/json_text.h"
#include "platform/base/log.h"

namespace Tessary {

namespace {

constexpr std::string_view Tag = "[Json]";

using JsonText::IsJsonNumber;
using JsonText::NumberValue;

// Accepts the text only if from_chars consumes all of it and the result fits 64 bits: "12" gives
// 12, while "12px", "+5" and "" give nothing. Leading zeros pass, so "007" gives 7.
std::optional<std::int64_t> WholeInteger(std::string_view t) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> IntegralOf(const JsonValue& v) {
    if (v.IsString()) return WholeInteger(v.Text());
    if (!v.IsNumber()) return std::nullopt;
    const std::string& t = v.Text();
    // Plain digits are parsed from the text because a double cannot hold every whole number above
    // 2^53: 9007199254740993 would come back as 9007199254740992. Spellings such as "1e3" and
    // "12.0" go through the double and give 1000 and 12.
    if (t.find_first_of(".eE") == std::string::npos) return WholeInteger(t);
    const double d = v.AsDouble();
    // 2^63 is exact as a double; the cast is defined only strictly inside the range.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Static storage lets Items() return a reference that stays valid when the value is not an array.
const std::vector<JsonValue>& NoItems() {
    static const std::vector<JsonValue> none;
    return none;
}

const std::vector<JsonValue::Member>& NoMembers() {
    static const std::vector<JsonValue::Member> none;
    return none;
}

}  // namespace

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind = JsonKind::Bool;
    v.boolean = value;
    return v;
}

JsonValue JsonValue::Number(double value) {
    // JSON has no spelling for infinity or NaN, so these become a default-built value.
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
    // Text that is not a JSON number is kept as a string, so the writer quotes it instead of
    // emitting a malformed number.
    if (!IsJsonNumber(text)) return String(std::move(text));
    JsonValue v;
    v.kind = JsonKind::Number;
    // The value must be read before the next line moves the text away.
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

// One shared node stands in for failed lookups, so a chain such as v["a"][3]["b"] can be read
// without checking each step.
const JsonValue& JsonValue::NullNode() {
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

// Scans the members in stored order and returns the first match. The pointer leads into the
// vector, so adding or removing a member can leave it dangling.
const JsonValue* JsonValue::Find(std::string_view key) const {
    if (kind != JsonKind::Object) return nullptr;
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

JsonValue* JsonValue::Find(std::string_view key) {
    // Reuses the const lookup; casting the const away is allowed because this object is not const
    // here.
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
    // A number outside the range of int, such as 3000000000 with a 32-bit int, gives the default
    // instead of being truncated.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return def;
    return static_cast<int>(*v);
}

std::int64_t JsonValue::AsInt64(std::int64_t def) const { return IntegralOf(*this).value_or(def); }

double JsonValue::AsDouble(double def) const {
    if (kind == JsonKind::Number) return number;
    // A string is converted if it is spelled as a JSON number, so "1e3" gives 1000 here. AsInt
    // gives its default for the same string, because WholeInteger stops at the 'e'.
    if (kind == JsonKind::String && IsJsonNumber(text)) return NumberValue(text);
    return def;
}

bool JsonValue::AsBool(bool def) const {
    if (kind == JsonKind::Bool) return boolean;
    if (kind == JsonKind::String) {
        if (text == "true") return true;
        if (text == "false") return false;
    }
    return def;
}

std::string JsonValue::AsString(std::string def) const {
    switch (kind) {
    case JsonKind::String:
    // A number returns its stored spelling, so one made from "1.50" keeps the final zero.
    case JsonKind::Number: return text;
    case JsonKind::Bool: return boolean ? "true" : "false";
    default: return def;
    }
}

// The trailing & rules out calls on temporaries, whose returned reference would dangle. On a value
// that is neither null nor an object, the new value is dropped.
JsonValue& JsonValue::Set(std::string key, JsonValue value) & {
    if (kind == JsonKind::Null) kind = JsonKind::Object;
    if (kind != JsonKind::Object) {
        Log::Error("{} Set(\"{}\") on a value that is not an object; nothing changed", Tag, key);
        return *this;
    }
    // Assigning in place keeps the key's position and prevents a second member with the same name.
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
    members.erase(it);
    return true;
}

std::string JsonValue::ToString() const {
    JsonWriter writer;
    writer.WriteValue(*this);
    return writer.Take();
}

// Numbers compare by their double, so 1 and 1.0 are equal, and the bare flag of strings is
// ignored. Objects compare member by member in stored order, so the same pairs in a different
// order are unequal.
bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case JsonKind::Null: return true;
    case JsonKind::Bool: return a.boolean == b.boolean;
    case JsonKind::Number: return a.number == b.number;
    case JsonKind::String: return a.text == b.text;
    case JsonKind::Array: return a.items == b.items;
    case JsonKind::Object: return a.members == b.members;
    }
    return false;
}

}  // namespace Tessary
