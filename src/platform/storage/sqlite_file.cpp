#include "platform/storage/sqlite_file.h"

#include <sqlite3.h>

#include <fmt/chrono.h>

#include <algorithm>
#include <ctime>
#include <system_error>

#include "platform/base/log.h"

namespace Tessary {

namespace {

bool IsCorruptCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Corrupt means "a file that is not, or no longer, a store": damaged pages, foreign bytes,
// or a database whose tables do not fit (SQLITE_ERROR from the schema or a statement).
bool IsForeignCode(int rc) { return IsCorruptCode(rc) || (rc & 0xff) == SQLITE_ERROR; }

std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

// "keyvalue.db" → "keyvalue.db.corrupt-20261223-084501", numbered when that name is taken.
std::filesystem::path AsideName(const std::filesystem::path& file) {
    const std::string stamp = fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr)));
    const std::filesystem::path base = WithSuffix(file, fmt::format(".corrupt-{}", stamp));
    std::error_code ec;
    std::filesystem::path candidate = base;
    for (int n = 2; std::filesystem::exists(candidate, ec) || std::filesystem::exists(WithSuffix(candidate, "-wal"), ec); ++n)
        candidate = WithSuffix(base, fmt::format("-{}", n));
    return candidate;
}

// Keeps the damaged file (and its log, which may hold the newest writes) for inspection.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside, std::string& why) {
    aside = AsideName(file);
    std::error_code ec;
    std::filesystem::rename(file, aside, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    for (const char* suffix : {"-wal", "-journal"}) {
        const auto companion = WithSuffix(file, suffix);
        if (std::filesystem::exists(companion, ec)) std::filesystem::rename(companion, WithSuffix(aside, suffix), ec);
    }
    // The shared-memory index is rebuilt from the log; a stale one must not meet the new file.
    std::filesystem::remove(WithSuffix(file, "-shm"), ec);
    return true;
}

// "file:/path?immutable=1": reads a file that no lock or log can be made for (a read-only
// folder around a database in WAL mode). Only for copying it out once.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#')
            uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else
            uri += c;
    }
    return uri + "?immutable=1";
}

}  // namespace

std::unique_ptr<SqliteFile> SqliteFile::OpenInMemory(const SqliteSchema& schema) {
    auto result = std::make_unique<SqliteFile>(PassKey{});
    result->tag = schema.tag;
    result->inMemory = true;
    std::string why;
    if (result->TryOpen(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, schema, why) != OpenResult::Ok) {
        Log::Error("{} Cannot create an in-memory store ({}); nothing will be kept", schema.tag, why);
        result->CloseHandle();
    }
    return result;
}

std::unique_ptr<SqliteFile> SqliteFile::Open(const std::filesystem::path& requested, const SqliteSchema& schema) {
    std::error_code ec;
    // Absolute, so that a name starting with "file:" is never read as a URI.
    std::filesystem::path file = requested.empty() ? requested : std::filesystem::absolute(requested, ec);
    if (ec) file = requested;
    const std::string shown = file.string();

    auto inMemoryInstead = [&](std::string_view why) {
        Log::Error("{} Cannot use \"{}\" ({}); values are kept in memory for this run", schema.tag, shown, why);
        auto memory = OpenInMemory(schema);
        memory->file = file;
        return memory;
    };

    if (file.empty()) return inMemoryInstead("no file name");
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return inMemoryInstead("cannot create its folder: " + ec.message());
    }
    if (std::filesystem::is_directory(file, ec)) return inMemoryInstead("it is a folder");

    auto result = std::make_unique<SqliteFile>(PassKey{});
    result->file = file;
    result->tag = schema.tag;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string why;
    OpenResult opened = result->TryOpen(shown, flags, schema, why);
    if (opened == OpenResult::Corrupt) {
        result->CloseHandle();
        std::filesystem::path aside;
        std::string moveError;
        if (!MoveAside(file, aside, moveError))
            return inMemoryInstead(fmt::format("it is corrupt ({}) and could not be moved aside: {}", why, moveError));
        Log::Error("{} \"{}\" is corrupt ({}); moved it to \"{}\" and started a fresh store", schema.tag, shown, why,
                   aside.string());
        opened = result->TryOpen(shown, flags, schema, why);
    }
    if (opened == OpenResult::Unusable && std::filesystem::is_regular_file(file, ec)) {
        // The file can't be written, but what it holds is the player's: read it, and keep this
        // run's changes in memory rather than showing empty values.
        result->CloseHandle();
        std::string readWhy;
        OpenResult copied = result->TryOpen(shown, SQLITE_OPEN_READONLY, schema, readWhy);
        if (copied != OpenResult::Ok) {
            result->CloseHandle();
            copied = result->TryOpen(ImmutableUri(shown), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, schema, readWhy);
        }
        if (copied == OpenResult::Ok) {
            Log::Error("{} Cannot write \"{}\" ({}); read what it holds, and changes are kept in memory for this run",
                       schema.tag, shown, why);
            return result;
        }
        why += "; reading it: " + readWhy;
    }
    if (opened != OpenResult::Ok) {
        result->CloseHandle();
        return inMemoryInstead(why);
    }
    return result;
}

SqliteFile::OpenResult SqliteFile::TryOpen(const std::string& name, int flags, const SqliteSchema& schema,
                                           std::string& why) {
    auto fail = [&](int rc, std::string_view what, bool foreignPossible = true) {
        why = fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        const bool foreign = foreignPossible ? IsForeignCode(rc) : IsCorruptCode(rc);
        return foreign ? OpenResult::Corrupt : OpenResult::Unusable;
    };

    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "open", false);
    sqlite3_extended_result_codes(db, 1);
    // A second copy of the game may hold the file for a moment; wait rather than fail.
    sqlite3_busy_timeout(db, 2000);

    // Reading the header and every page finds both foreign bytes and damaged pages.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
    std::string verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            verdict = text ? text : "";
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) return fail(rc, "check", false);
    if (verdict != "ok") {
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // one log line
        why = "check: " + verdict;
        return OpenResult::Corrupt;
    }

    if (sqlite3_db_readonly(db, "main") == 1) {
        if (!(flags & SQLITE_OPEN_READONLY)) {
            why = "the file is read-only";
            return OpenResult::Unusable;
        }
        if (!CopyIntoMemory(why)) return OpenResult::Unusable;
    }

    // Creating is a no-op on a file that has the tables, so a foreign file is left as it was.
    rc = sqlite3_exec(db, schema.create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "tables");

    for (const std::string& sql : schema.statements) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            return fail(rc, "statements");
        }
        prepared.push_back(statement);
    }

    // Only now that the file is known to be ours may it be changed. One writer, small rows:
    // the write-ahead log makes each commit an append, and with synchronous=NORMAL a commit
    // never tears; only a power cut can lose the newest commits (Checkpoint() guards those).
    rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc, "journal");
    return OpenResult::Ok;
}

bool SqliteFile::CopyIntoMemory(std::string& why) {
    sqlite3* memory = nullptr;
    int rc = sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(memory, "main", db, "main") : nullptr;
    if (backup) {
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
    }
    if (!backup || rc != SQLITE_DONE) {
        why = fmt::format("copy: {}", memory ? sqlite3_errmsg(memory) : sqlite3_errstr(rc));
        sqlite3_close(memory);
        return false;
    }
    sqlite3_close(db);
    db = memory;
    sqlite3_extended_result_codes(db, 1);
    inMemory = true;
    return true;
}

void SqliteFile::CloseHandle() {
    for (sqlite3_stmt* statement : prepared) sqlite3_finalize(statement);
    prepared.clear();
    if (db) {
        // The last connection to close folds the log back into the file.
        if (sqlite3_close(db) != SQLITE_OK) Log::Error("{} Closing \"{}\": {}", tag, file.string(), sqlite3_errmsg(db));
        db = nullptr;
    }
}

SqliteFile::~SqliteFile() { CloseHandle(); }

SqliteFile::Query SqliteFile::Use(std::size_t statement) {
    return Query(statement < prepared.size() ? prepared[statement] : nullptr);
}

std::string SqliteFile::LastError() const { return db ? sqlite3_errmsg(db) : "no database"; }

bool SqliteFile::Checkpoint() {
    if (!db || inMemory) return true;
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Log::Error("{} Flushing \"{}\": {}", tag, file.string(), sqlite3_errmsg(db));
        return false;
    }
    return true;
}

SqliteFile::Query::~Query() {
    if (!statement) return;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

SqliteFile::Query& SqliteFile::Query::Bind(std::string_view text) {
    if (!statement || failed) return *this;
    // An empty view may carry a null pointer, which SQLite would bind as NULL, not as "".
    const char* data = text.empty() ? "" : text.data();
    if (sqlite3_bind_text(statement, nextParameter++, data, int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        failed = true;
    return *this;
}

SqliteFile::Query& SqliteFile::Query::Bind(long long value) {
    if (!statement || failed) return *this;
    if (sqlite3_bind_int64(statement, nextParameter++, value) != SQLITE_OK) failed = true;
    return *this;
}

bool SqliteFile::Query::Row() {
    if (!statement || failed) {
        failed = true;
        return false;
    }
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed = true;
    return false;
}

bool SqliteFile::Query::Done() {
    while (Row()) {
    }
    return !failed;
}

int SqliteFile::Query::ColumnType(int column) const {
    return statement ? sqlite3_column_type(statement, column) : SQLITE_NULL;
}

long long SqliteFile::Query::Integer(int column) const {
    return statement ? sqlite3_column_int64(statement, column) : 0;
}

std::string SqliteFile::Query::Text(int column) const {
    if (!statement) return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return data ? std::string(data, std::size_t(size)) : std::string();
}

}  // namespace Tessary
