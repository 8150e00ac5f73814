#include "platform/storage/preferences.h"

#include <sqlite3.h>

#include <climits>

#include "platform/base/log.h"
#include "platform/storage/key_table.h"
#include "platform/storage/sqlite_file.h"

namespace Tessary {

namespace {

constexpr std::string_view Tag = "[Preferences]";

enum Statement : std::size_t { Select = kSelectKey, Replace = kReplaceKey, Exists = kKeyExists, Delete = kDeleteKey };

const SqliteSchema& Schema() {
    static const SqliteSchema schema = KeyTableSchema(std::string(Tag), "prefs");
    return schema;
}

}  // namespace

Preferences::Preferences(const std::filesystem::path& file) : database(SqliteFile::Open(file, Schema())) {}

Preferences::Preferences(PassKey) : database(SqliteFile::OpenInMemory(Schema())) {}

Preferences::~Preferences() = default;

std::unique_ptr<Preferences> Preferences::OpenInMemory() { return std::make_unique<Preferences>(PassKey{}); }

void Preferences::OpenDefault(const std::filesystem::path& file) { DefaultStore<Preferences>::Open(file); }

Preferences& Preferences::Default() { return DefaultStore<Preferences>::Get(Tag); }

void Preferences::CloseDefault() { DefaultStore<Preferences>::Close(); }

bool Preferences::InMemory() const { return database->InMemory(); }

const std::filesystem::path& Preferences::File() const { return database->File(); }

int Preferences::GetInt(std::string_view key, int def) const {
    auto query = database->Use(Select);
    query.Bind(key);
    if (!query.Row()) {
        if (query.Failed()) Log::Error("{} GetInt \"{}\": {}", Tag, key, database->LastError());
        return def;
    }
    const std::string type = query.Text(0);
    const long long value = query.Integer(1);
    if (type != "int") {
        Log::Warning("{} GetInt \"{}\": holds {}, not int; using the default", Tag, key, type);
        return def;
    }
    if (query.ColumnType(1) != SQLITE_INTEGER || value < INT_MIN || value > INT_MAX) {
        Log::Warning("{} GetInt \"{}\": stored value \"{}\" is not a valid int; using the default", Tag, key,
                     query.Text(1));
        return def;
    }
    return static_cast<int>(value);
}

void Preferences::SetInt(std::string_view key, int value) {
    auto query = database->Use(Replace);
    query.Bind(key).Bind("int").Bind(static_cast<long long>(value));
    if (!query.Done()) Log::Error("{} SetInt \"{}\" failed: {}", Tag, key, database->LastError());
}

std::string Preferences::GetString(std::string_view key, std::string_view def) const {
    auto query = database->Use(Select);
    query.Bind(key);
    if (!query.Row()) {
        if (query.Failed()) Log::Error("{} GetString \"{}\": {}", Tag, key, database->LastError());
        return std::string(def);
    }
    const std::string type = query.Text(0);
    if (type != "text" || query.ColumnType(1) != SQLITE_TEXT) {
        Log::Warning("{} GetString \"{}\": holds {}, not text; using the default", Tag, key, type);
        return std::string(def);
    }
    return query.Text(1);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    auto query = database->Use(Replace);
    query.Bind(key).Bind("text").Bind(value);
    if (!query.Done()) Log::Error("{} SetString \"{}\" failed: {}", Tag, key, database->LastError());
}

bool Preferences::HasKey(std::string_view key) const {
    auto query = database->Use(Exists);
    query.Bind(key);
    const bool found = query.Row();
    if (query.Failed()) Log::Error("{} HasKey \"{}\": {}", Tag, key, database->LastError());
    return found;
}

void Preferences::DeleteKey(std::string_view key) {
    auto query = database->Use(Delete);
    query.Bind(key);
    if (!query.Done()) Log::Error("{} DeleteKey \"{}\" failed: {}", Tag, key, database->LastError());
}

void Preferences::Save() { database->Checkpoint(); }

}  // namespace Tessary
