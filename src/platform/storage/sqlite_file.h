#pragma once
// One SQLite database file behind a store, opened so that the game always gets a working
// database: the folder is made, a corrupt file is moved aside (kept, never deleted) and a
// fresh one started, and an unwritable location falls back to memory for this run. A file
// that can be read but not written is copied into that memory, so its values still show.
//
//   SqliteSchema       the tables a store creates and the statements it keeps prepared
//   SqliteFile         the open database with its prepared statements
//   SqliteFile::Query  one use of a prepared statement; resets it when it goes away
//
// Main thread only: the prepared statements are shared state.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Tessary {

struct SqliteSchema {
    std::string tag;                      // log prefix of the owning store, e.g. "[Preferences]"
    std::string create;                   // run on every open; must be idempotent
    std::vector<std::string> statements;  // prepared once, reached by index with Use()
};

class SqliteFile {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    explicit SqliteFile(PassKey) {}
    // Opens (creating) `file`; never fails: on trouble the result lives in memory.
    static std::unique_ptr<SqliteFile> Open(const std::filesystem::path& file, const SqliteSchema& schema);
    // A database that lasts until it is closed.
    static std::unique_ptr<SqliteFile> OpenInMemory(const SqliteSchema& schema);

    ~SqliteFile();  // finalises the statements, checkpoints and closes
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    class Query;
    Query Use(std::size_t statement);           // the prepared statement of that index, reset

    bool InMemory() const { return inMemory; }   // true when the file can't be written this run
    const std::filesystem::path& File() const { return file; }  // the requested file
    std::string LastError() const;               // SQLite's message for the last failure
    // Copies the write-ahead log into the database file and syncs it.
    bool Checkpoint();

    class Query {
    public:
        explicit Query(sqlite3_stmt* statement) : statement(statement) {}
        ~Query();
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        // Parameters are bound in order, 1, 2, 3...
        Query& Bind(std::string_view text);
        Query& Bind(long long value);

        bool Row();                        // steps; true while a row is available
        bool Done();                       // steps to the end; false on an error
        bool Failed() const { return failed; }

        int ColumnType(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT...
        long long Integer(int column) const;
        std::string Text(int column) const;

    private:
        sqlite3_stmt* statement;
        int nextParameter = 1;
        bool failed = false;
    };

private:
    enum class OpenResult { Ok, Corrupt, Unusable };
    OpenResult TryOpen(const std::string& name, int flags, const SqliteSchema& schema, std::string& why);
    void CloseHandle();
    bool CopyIntoMemory(std::string& why);  // replaces the read-only handle with a copy in memory

    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> prepared;
    std::filesystem::path file;
    std::string tag;
    bool inMemory = false;
};

}  // namespace Tessary
