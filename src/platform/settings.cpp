/*
 * Answers typed settings reads from two layers, command-line overrides first and then the loaded
 * JSON document. Get does this for the four typed getters: it finds the raw value, runs a
 * converter that yields nothing on a mismatch, and falls back to the caller's default with a
 * warning. One mutex guards the document, the overrides and the bookkeeping sets. The public
 * methods that load, change or look up values take it themselves, while Lookup, WarnOnce and Fail
 * expect it to be held already.
 */
#include "platform/settings.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/log.h"

namespace Tessary {

namespace {

constexpr std::string_view Tag = "[Settings]";

// A value converts when two different defaults give the same answer.
std::optional<int> ToInt(const JsonValue& v) {
    if (!v.IsNumber() && !v.IsString()) return std::nullopt;
    // Text "12" gives 12 both times and passes; text "abc" gives INT_MIN and then INT_MAX, so it
    // is refused. A genuine INT_MIN still passes, because the second call returns it too.
    const int a = v.AsInt(INT_MIN);
    if (a != v.AsInt(INT_MAX)) return std::nullopt;
    return a;
}

std::optional<float> ToFloat(const JsonValue& v) {
    const double d = v.AsDouble(std::numeric_limits<double>::quiet_NaN());
    // The NaN default marks a failed conversion and is caught here. The range check comes before
    // the cast because a double such as 1e39 does not fit a float, and converting it would be
    // undefined.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(d);
}

std::optional<bool> ToBool(const JsonValue& v) {
    if (v.IsBool()) return v.AsBool();
    if (v.IsString() || v.IsNumber()) {
        // The match is exact, so "True", "yes" and "2" do not convert.
        const std::string& t = v.Text();
        if (t == "true" || t == "1") return true;
        if (t == "false" || t == "0") return false;
    }
    return std::nullopt;
}

std::optional<std::string> ToText(const JsonValue& v) {
    if (v.IsString() || v.IsNumber() || v.IsBool()) return v.AsString();
    return std::nullopt;
}

std::string Shown(int v) { return std::to_string(v); }
std::string Shown(float v) { return fmt::format("{}", v); }
std::string Shown(bool v) { return v ? "true" : "false"; }
std::string Shown(const std::string& v) { return fmt::format("\"{}\"", v); }

std::string Excerpt(const JsonValue& v) {
    std::string text = v.ToString();
    // The limit counts the dots: 41 bytes are cut to 37 plus 3, which makes 40.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

bool ValidKey(std::string_view key) {
    // Refuses keys with an empty path segment, such as ".a", "a." or "a..b".
    if (key.empty() || key.front() == '.' || key.back() == '.' || key.find("..") != std::string_view::npos)
        return false;
    for (const char c : key)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

}  // namespace

Settings& Settings::Global() {
    static Settings settings;
    return settings;
}

bool Settings::LoadFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    std::error_code ec;
    // An error while checking also yields false, so such a path is reported as not found.
    if (!std::filesystem::exists(path, ec)) {
        std::lock_guard lock(mutex);
        document = JsonValue();
        origin = name;
        loaded = false;
        warned.clear();
        Log::Warning("{} Settings file \"{}\" not found; every setting takes its default", Tag, name);
        return false;
    }
    std::ifstream in;
    // A directory leaves the stream closed, which leads to the unreadable case below.
    if (!std::filesystem::is_directory(path, ec)) in.open(path, std::ios::binary);
    std::ostringstream text;
    if (in.is_open()) text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        std::lock_guard lock(mutex);
        origin = name;
        return Fail(fmt::format("{} Settings file \"{}\" could not be read; every setting takes its default", Tag, name));
    }
    // No lock is held here, because LoadText takes the mutex itself and it is not recursive.
    return LoadText(text.str(), name);
}

bool Settings::LoadText(std::string_view text, std::string name) {
    // Parsing happens before the lock, so getters on other threads do not wait for it.
    JsonParseResult parsed = JsonReader::Parse(text);
    std::lock_guard lock(mutex);
    origin = std::move(name);
    if (!parsed) {
        return Fail(fmt::format("{} Settings file \"{}\" is not valid JSON ({}); every setting takes its default",
                                Tag, origin, parsed.error));
    }
    if (!parsed.document->IsObject()) {
        return Fail(fmt::format("{} Settings file \"{}\" does not hold a JSON object; every setting takes its default",
                                Tag, origin));
    }
    document = std::move(*parsed.document);
    loaded = true;
    // Forgetting past warnings lets the new file's problems be reported afresh. Overrides and the
    // asked keys stay.
    warned.clear();
    return true;
}

// The caller must hold the mutex and have set origin, which this leaves alone.
bool Settings::Fail(std::string message) {
    document = JsonValue();
    loaded = false;
    warned.clear();
    Log::Error(message);
    return false;
}

bool Settings::ApplyOverride(std::string_view assignment) {
    const auto eq = assignment.find('=');
    // The first "=" splits the text, so "a=b=c" sets "a" to "b=c".
    const std::string_view key = assignment.substr(0, eq);
    if (eq == std::string_view::npos || !ValidKey(key)) {
        Log::Error("{} Malformed override \"{}\": expected name=value", Tag, assignment);
        return false;
    }
    std::lock_guard lock(mutex);
    overrides.insert_or_assign(std::string(key), std::string(assignment.substr(eq + 1)));
    // A later override of the same name replaces the earlier one, and if the new value is also bad
    // it may warn again.
    if (const auto it = warned.find(key); it != warned.end()) warned.erase(it);
    return true;
}

void Settings::Clear() {
    std::lock_guard lock(mutex);
    document = JsonValue();
    origin.clear();
    loaded = false;
    overrides.clear();
    warned.clear();
    asked.clear();
}

// Walks one segment per turn: "hints.letter.cost" finds "hints", then "letter" inside it, then
// "cost". A segment that is not found ends the walk with null. Overrides are not consulted, and
// the mutex must be held.
const JsonValue* Settings::Lookup(std::string_view key) const {
    const JsonValue* node = &document;
    while (node) {
        const auto dot = key.find('.');
        node = node->Find(key.substr(0, dot));
        if (dot == std::string_view::npos) break;
        key.remove_prefix(dot + 1);
    }
    return node;
}

void Settings::WarnOnce(std::string_view key, std::string_view text) const {
    // The set is shared by all kinds of warning, so a key that warned about one problem stays
    // silent about another until it is cleared from the set.
    if (!warned.emplace(key).second) return;
    Log::Warning(text);
}

template <class T, class Convert>
T Settings::Get(std::string_view key, T def, std::string_view typeName, Convert convert) const {
    std::lock_guard lock(mutex);
    // Only overridden keys are recorded, which is all UnknownOverrides needs. A read made before
    // its override was applied therefore does not count as asking.
    if (overrides.contains(key)) asked.emplace(key);
    if (const auto it = overrides.find(key); it != overrides.end()) {
        // The override goes through the same converter as a JSON string, so "1" reads as the
        // integer 1, as true or as the text "1". One that does not convert gives the default, not
        // the file's value.
        if (auto value = convert(JsonValue::String(it->second))) return *value;
        WarnOnce(key, fmt::format("{} Override --set {}={} is not {}; using the default {}", Tag, key, it->second,
                                  typeName, Shown(def)));
        return def;
    }
    const JsonValue* node = Lookup(key);
    if (!node) {
        // Without a file its own log line has said that every value is a default.
        if (loaded)
            WarnOnce(key, fmt::format("{} {}: no value for \"{}\"; using the default {}", Tag, origin, key, Shown(def)));
        return def;
    }
    if (auto value = convert(*node)) return *value;
    WarnOnce(key, fmt::format("{} {}: \"{}\" is not {} ({}); using the default {}", Tag, origin, key, typeName,
                              Excerpt(*node), Shown(def)));
    return def;
}

int Settings::GetInt(std::string_view key, int def) const { return Get(key, def, "an integer", ToInt); }

float Settings::GetFloat(std::string_view key, float def) const { return Get(key, def, "a number", ToFloat); }

bool Settings::GetBool(std::string_view key, bool def) const { return Get(key, def, "true or false", ToBool); }

std::string Settings::GetString(std::string_view key, std::string_view def) const {
    return Get(key, std::string(def), "a text", ToText);
}

// The reference points into the loaded document, so it must not be kept across a load or Clear,
// and the lock no longer protects it after the return.
const JsonValue& Settings::GetValue(std::string_view key) const {
    std::lock_guard lock(mutex);
    const JsonValue* node = Lookup(key);
    return node ? *node : JsonValue::NullNode();
}

// Tests presence, not type: a value that a getter would refuse still counts. Asking here also
// marks an override as known.
bool Settings::Has(std::string_view key) const {
    std::lock_guard lock(mutex);
    if (overrides.contains(key)) asked.emplace(key);
    return overrides.contains(key) || Lookup(key) != nullptr;
}

std::vector<std::string> Settings::UnknownOverrides() const {
    std::lock_guard lock(mutex);
    std::vector<std::string> unknown;
    for (const auto& [key, value] : overrides)
        if (!asked.contains(key) && !Lookup(key)) unknown.push_back(key);
    return unknown;
}

}  // namespace Tessary
