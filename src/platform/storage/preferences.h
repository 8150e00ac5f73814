#pragma once
// The engine's preferences store: integers and strings by key, for the single flags and
// counters of the studio's features ("remove_ads", remote switches). One SQLite file; every
// set is its own transaction and is kept at once.
//
//   GetInt / SetInt          32-bit integers
//   GetString / SetString    UTF-8 text
//   HasKey / DeleteKey
//   Save                     pushes everything written so far into the file itself
//   OpenDefault / Default    the app's one store ("preferences.db" in the persistent data folder)
//
// A key holds one type at a time; reading it as the other type gives the default with a
// warning. Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Tessary {

class SqliteFile;

class Preferences {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    explicit Preferences(const std::filesystem::path& file);  // opens or creates the file
    explicit Preferences(PassKey);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    static std::unique_ptr<Preferences> OpenInMemory();  // a store that lasts until it is destroyed

    static void OpenDefault(const std::filesystem::path& file);  // replaces any earlier default
    static Preferences& Default();  // before OpenDefault: an in-memory store, with a warning
    static void CloseDefault();     // at shutdown; a later Default() starts in memory again

    int GetInt(std::string_view key, int def = 0) const;
    void SetInt(std::string_view key, int value);
    std::string GetString(std::string_view key, std::string_view def = "") const;
    void SetString(std::string_view key, std::string_view value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);  // an absent key is no error
    // Sets are already committed; this also folds the write-ahead log into the file, so
    // that they survive a power cut as well as a crash.
    void Save();

    bool InMemory() const;                     // true when the file could not be used
    const std::filesystem::path& File() const;

private:
    std::unique_ptr<SqliteFile> database;
};

}  // namespace Tessary
