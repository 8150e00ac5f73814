#pragma once
// The studio's tunable values (rewards, prices, start amounts, durations, addresses): read
// from "assets/config/game.json" and overridable on the command line with --set name=value.
//
//   LoadFile(path)          reads the file with the tolerant JSON reader; its root is an object
//   ApplyOverride("n=v")    an override wins over the file; its value is text, converted on read
//   GetInt / GetFloat / GetBool / GetString (key, def)
//   GetValue(key)           a structured value (list, table) from the file; overrides do not apply
//   Global()                the process-wide instance the app fills at start-up
//
// Keys are dotted paths into nested objects: "hints.letter.cost" is member "cost" of member
// "letter" of member "hints" of the root (so a member whose name holds a dot is unreachable).
//
// Nothing here stops the game: a missing file logs a warning naming the file, an unparsable
// one an error, and every value then takes its default. Once a file is loaded, a value that is
// missing from it or has the wrong type takes its default with a warning naming the file and
// the key; an override that does not convert, with a warning naming the key. Each key warns
// once, not on every read. Ints read from integral numbers, or from text that is one; bools
// from true/false, also as text, and from 1/0; strings from text, numbers and bools.
//
// Getters may be called from any thread; load and override on the main thread at start-up.

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace Tessary {

class Settings {
public:
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    static Settings& Global();

    // Replaces the values of any earlier file; overrides stay. False when the file was not used.
    bool LoadFile(const std::filesystem::path& path);
    // As LoadFile, for text already in hand; origin names it in log lines.
    bool LoadText(std::string_view text, std::string origin);
    // "name=value" (the value may be empty). False, with an error, when it has no "=" or the
    // name is empty, holds white space or an empty path segment.
    bool ApplyOverride(std::string_view assignment);
    void Clear();  // no file, no overrides, no warnings given

    int GetInt(std::string_view key, int def) const;
    float GetFloat(std::string_view key, float def) const;
    bool GetBool(std::string_view key, bool def) const;
    std::string GetString(std::string_view key, std::string_view def) const;
    const JsonValue& GetValue(std::string_view key) const;  // the null node when absent

    bool Has(std::string_view key) const;       // in the file or overridden
    // Overrides (--set) whose name the file does not have and nothing has asked for: most likely
    // misspelt. The game warns about them when it ends, when every setting it reads was read.
    std::vector<std::string> UnknownOverrides() const;
    const std::string& Origin() const { return origin; }  // the file last loaded, as named in log lines
    bool FileLoaded() const { return loaded; }

private:
    template <class T, class Convert>
    T Get(std::string_view key, T def, std::string_view typeName, Convert convert) const;
    const JsonValue* Lookup(std::string_view key) const;
    void WarnOnce(std::string_view key, std::string_view text) const;
    bool Fail(std::string message);

    JsonValue document;
    std::string origin;
    bool loaded = false;
    std::map<std::string, std::string, std::less<>> overrides;
    mutable std::set<std::string, std::less<>> warned;
    mutable std::set<std::string, std::less<>> asked;  // keys looked up, for UnknownOverrides
    mutable std::mutex mutex;
};

}  // namespace Tessary
