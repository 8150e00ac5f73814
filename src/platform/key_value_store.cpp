/*
 * Keeps typed values in one SQLite table and holds in memory whatever the file refused. A write
 * goes to the database first; if it is refused, or the key already has an entry in unsaved, the
 * value lands there too, and reads look in unsaved before they ask the file. Between Begin and
 * Commit the writes are also collected in transactionWrites, so a failed Commit can roll the file
 * back and carry the group on in memory. The default store sits in one static slot that
 * OpenDefault, Default and CloseDefault share without a lock.
 */
#include "platform/key_value_store.h"

#include <sqlite3.h>

#include "platform/log.h"
#include "platform/sqlite_file.h"

namespace Tessary {

namespace {

constexpr std::string_view Tag = "[KeyValueStore]";

// The order mirrors the statement texts in Schema(), from Select at 0 to RollbackTx at 6, so an
// entry added or moved here has to be added or moved there as well.
enum Statement : std::size_t { Select, Replace, Exists, Delete, BeginTx, CommitTx, RollbackTx };

// The value column has no declared type, so SQLite keeps integers and text as they were bound; the
// type column tells an int from a bool or an enumeration. BEGIN IMMEDIATE takes the write lock at
// once, so a locked file shows up in Begin and not halfway through the writes.
const SqliteSchema& Schema() {
    static const SqliteSchema schema{
        std::string(Tag),
        "CREATE TABLE IF NOT EXISTS entries("
        "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID;",
        {
            "SELECT type, value FROM entries WHERE key = ?1",
            "INSERT OR REPLACE INTO entries(key, type, value) VALUES(?1, ?2, ?3)",
            "SELECT 1 FROM entries WHERE key = ?1",
            "DELETE FROM entries WHERE key = ?1",
            "BEGIN IMMEDIATE",
            "COMMIT",
            "ROLLBACK",
        },
    };
    return schema;
}

// Built on first use, so it does not depend on the order in which static objects are constructed.
// The slot may be empty; Default() fills it when needed.
std::unique_ptr<KeyValueStore>& DefaultSlot() {
    static std::unique_ptr<KeyValueStore> store;
    return store;
}

}  // namespace

KeyValueStore::KeyValueStore(const std::filesystem::path& file) : database(SqliteFile::Open(file, Schema())) {}

// Public so that std::make_unique can call it, yet PassKey is a private type, which leaves
// OpenInMemory as the way in from outside.
KeyValueStore::KeyValueStore(PassKey) : database(SqliteFile::OpenInMemory(Schema())) {}

// Defined here because the header only forward-declares SqliteFile, and unique_ptr needs the
// complete type to delete it.
KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::OpenInMemory() { return std::make_unique<KeyValueStore>(PassKey{}); }

void KeyValueStore::OpenDefault(const std::filesystem::path& file) {
    // Close the old file first, so that reopening the same file never meets a live handle.
    DefaultSlot().reset();
    // Should the constructor throw, the slot stays empty and the next Default() falls back to
    // memory.
    DefaultSlot() = std::make_unique<KeyValueStore>(file);
}

// The reference is good until OpenDefault or CloseDefault destroys the store, so fetch it again
// after either call.
KeyValueStore& KeyValueStore::Default() {
    auto& slot = DefaultSlot();
    if (!slot) {
        Log::Warning("{} Default() used before OpenDefault(); values are kept in memory for this run", Tag);
        slot = OpenInMemory();
    }
    return *slot;
}

void KeyValueStore::CloseDefault() { DefaultSlot().reset(); }

// One refused write is enough to make this true, even with the file still open. Entries are not
// taken out of unsaved again, so it then stays true for the life of the object.
bool KeyValueStore::InMemory() const { return database->InMemory() || WritesFail(); }

const std::filesystem::path& KeyValueStore::File() const { return database->File(); }

void KeyValueStore::Save(std::string_view key, int value) { WriteInteger(key, "int", value); }

void KeyValueStore::Save(std::string_view key, bool value) { WriteInteger(key, "bool", value ? 1 : 0); }

void KeyValueStore::Save(std::string_view key, std::string_view value) { WriteText(key, value); }

void KeyValueStore::Save(std::string_view key, const char* value) {
    WriteText(key, value ? std::string_view(value) : std::string_view());
}

int KeyValueStore::Load(std::string_view key, int def) const {
    // The bounds make the cast lossless: a stored 3000000000 is above INT_MAX, so ReadInteger
    // returns def instead.
    return static_cast<int>(ReadInteger(key, "int", def, INT_MIN, INT_MAX, false));
}

bool KeyValueStore::Load(std::string_view key, bool def) const {
    return ReadInteger(key, "bool", def ? 1 : 0, 0, 1, false) != 0;
}

std::string KeyValueStore::Load(std::string_view key, std::string_view def) const { return ReadText(key, def, false); }

std::string KeyValueStore::Load(std::string_view key, const char* def) const {
    return ReadText(key, def ? std::string_view(def) : std::string_view(), false);
}

bool KeyValueStore::KeyExists(std::string_view key) const {
    // An entry in memory decides alone. After a refused Remove the row may still be in the file,
    // and the removed mark hides it.
    if (const Unsaved* kept = FindUnsaved(key)) return !kept->removed;
    auto query = database->Use(Exists);
    query.Bind(key);
    const bool found = query.Row();
    if (query.Failed()) Log::Error("{} KeyExists \"{}\": {}", Tag, key, database->LastError());
    return found;
}

const KeyValueStore::Unsaved* KeyValueStore::FindUnsaved(std::string_view key) const {
    const auto it = unsaved.find(key);
    return it == unsaved.end() ? nullptr : &it->second;
}

void KeyValueStore::KeepUnsaved(std::string_view key, Unsaved value) {
    // Logged for the first refused value only, when the map is still empty.
    if (unsaved.empty())
        Log::Error("{} The store file refuses writes; values are kept in memory for this run", Tag);
    unsaved.insert_or_assign(std::string(key), std::move(value));
}

// The type string stored beside the value must be the one the matching Load passes to ReadInteger,
// or the value reads back as the default.
void KeyValueStore::WriteInteger(std::string_view key, std::string_view type, long long value) {
    Unsaved entry{std::string(type), value, {}, false};
    auto query = database->Use(Replace);
    query.Bind(key).Bind(type).Bind(value);
    const bool ok = query.Done();
    if (!ok) Log::Error("{} Save \"{}\" failed: {}", Tag, key, database->LastError());
    // Once one write was refused, later ones of the same key must not hide behind the old value.
    if (!ok || FindUnsaved(key)) KeepUnsaved(key, entry);
    // This moves entry away, so it has to come after the copy handed to KeepUnsaved.
    if (inTransaction) transactionWrites.emplace_back(std::string(key), std::move(entry));
    // Sticky until the next Begin: one refused write makes Commit give up the whole group.
    transactionFailed = transactionFailed || !ok;
}

void KeyValueStore::WriteText(std::string_view key, std::string_view value) {
    Unsaved entry{"text", 0, std::string(value), false};
    auto query = database->Use(Replace);
    query.Bind(key).Bind("text").Bind(value);
    const bool ok = query.Done();
    if (!ok) Log::Error("{} Save \"{}\" failed: {}", Tag, key, database->LastError());
    if (!ok || FindUnsaved(key)) KeepUnsaved(key, entry);
    if (inTransaction) transactionWrites.emplace_back(std::string(key), std::move(entry));
    transactionFailed = transactionFailed || !ok;
}

void KeyValueStore::Remove(std::string_view key) {
    // A marker, not a value: removed is true and the type is empty, so both readers answer with
    // the default. It also replaces an older value held in unsaved for this key.
    Unsaved entry{{}, 0, {}, true};
    auto query = database->Use(Delete);
    query.Bind(key);
    const bool ok = query.Done();
    if (!ok) Log::Error("{} Remove \"{}\" failed: {}", Tag, key, database->LastError());
    if (!ok || FindUnsaved(key)) KeepUnsaved(key, entry);
    if (inTransaction) transactionWrites.emplace_back(std::string(key), std::move(entry));
    transactionFailed = transactionFailed || !ok;
}

// Transactions do not nest. A second Begin returns false before the clears below, so the writes
// collected by the open one are kept.
bool KeyValueStore::Begin() {
    if (inTransaction) return false;
    transactionWrites.clear();
    transactionFailed = false;
    auto query = database->Use(BeginTx);
    if (!query.Done()) {
        Log::Error("{} Begin failed: {}", Tag, database->LastError());
        // The writes still happen, one transaction each.
        return false;
    }
    inTransaction = true;
    return true;
}

// After a refused write COMMIT is not even tried. The collected writes are replayed in order, so
// Save of 1 and then 2 under one key leaves 2 in memory.
bool KeyValueStore::Commit() {
    if (!inTransaction) return false;
    inTransaction = false;
    bool ok = !transactionFailed;
    if (ok) {
        auto query = database->Use(CommitTx);
        ok = query.Done();
        if (!ok) Log::Error("{} Commit failed: {}", Tag, database->LastError());
    }
    if (!ok) {
        // A refused COMMIT can leave the transaction open, and a refused write skipped COMMIT
        // altogether; without the ROLLBACK the next BEGIN would fail.
        auto undo = database->Use(RollbackTx);
        undo.Done();
        // Nothing of the transaction is in the file: the run goes on with all of it in memory.
        for (auto& [key, entry] : transactionWrites) KeepUnsaved(key, std::move(entry));
    }
    transactionWrites.clear();
    return ok;
}

void KeyValueStore::Rollback() {
    if (!inTransaction) return;
    inTransaction = false;
    auto query = database->Use(RollbackTx);
    query.Done();
    transactionWrites.clear();
}

long long KeyValueStore::ReadInteger(std::string_view key, std::string_view type, long long def, long long min,
                                     long long max, bool expectPresent) const {
    if (const Unsaved* kept = FindUnsaved(key)) {
        // A value of another type counts as absent, just as it does for a row in the file, but
        // without a warning.
        if (kept->removed || kept->type != type) return def;
        return kept->integer;
    }
    auto query = database->Use(Select);
    query.Bind(key);
    if (!query.Row()) {
        if (query.Failed())
            Log::Error("{} Load \"{}\": {}", Tag, key, database->LastError());
        else if (expectPresent)
            Log::Warning("{} Load \"{}\": nothing is stored under this key", Tag, key);
        return def;
    }
    const std::string stored = query.Text(0);
    if (stored != type) {
        Log::Warning("{} Load \"{}\": holds {}, not {}; using the default", Tag, key, stored, type);
        return def;
    }
    const long long value = query.Integer(1);
    // Only a damaged or edited file gets here: our own writes always fit their type.
    if (query.ColumnType(1) != SQLITE_INTEGER || value < min || value > max) {
        Log::Warning("{} Load \"{}\": stored value \"{}\" is not a valid {}; using the default", Tag, key,
                     query.Text(1), type);
        return def;
    }
    return value;
}

std::string KeyValueStore::ReadText(std::string_view key, std::string_view def, bool expectPresent) const {
    if (const Unsaved* kept = FindUnsaved(key)) {
        if (kept->removed || kept->type != "text") return std::string(def);
        return kept->text;
    }
    auto query = database->Use(Select);
    query.Bind(key);
    if (!query.Row()) {
        if (query.Failed())
            Log::Error("{} Load \"{}\": {}", Tag, key, database->LastError());
        else if (expectPresent)
            Log::Warning("{} Load \"{}\": nothing is stored under this key", Tag, key);
        return std::string(def);
    }
    const std::string stored = query.Text(0);
    // The storage class is checked besides the type name, because the untyped column would accept
    // a number in a row marked as text.
    if (stored != "text" || query.ColumnType(1) != SQLITE_TEXT) {
        Log::Warning("{} Load \"{}\": holds {}, not text; using the default", Tag, key, stored);
        return std::string(def);
    }
    return query.Text(1);
}

}  // namespace Tessary
