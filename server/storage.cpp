/*
 * Chooses the database behind a --db value and supplies the parts of the storage interface that do
 * not depend on it. A PostgreSQL address opens the pooled storage, any other value a SQLite file.
 * Rows from either are read through the same accessors, which answer null or a column out of range
 * with 0 or empty text.
 */
#include "storage.h"

#include <charconv>
#include <chrono>

#include "storage_pg.h"
#include "storage_sqlite.h"

namespace Tessary::Server {

std::unique_ptr<Storage> OpenStorage(const std::string& db, bool fullSync, unsigned connections) {
    if (PgStorage::IsUrl(db)) {
        PgOptions options;
        if (connections > 0) options.maxConnections = connections;
        return PgStorage::Open(db, options);
    }
    SqliteOptions options;
    options.sync = fullSync ? SqliteSync::Full : SqliteSync::Normal;
    return SqliteStorage::Open(db, options);
}

std::string DescribeDatabase(const std::string& db) {
    return PgStorage::IsUrl(db) ? PgStorage::DescribeUrl(db) : db;
}

Clock SystemClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

bool SqlRow::IsNull(std::size_t column) const { return column >= columns_.size() || !columns_[column]; }

std::int64_t SqlRow::Int(std::size_t column) const {
    if (IsNull(column)) return 0;
    const std::string& text = *columns_[column];
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number that fits: "12" gives 12, while "12abc", "" and a value past
    // 64 bits give 0.
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string SqlRow::Text(std::size_t column) const { return IsNull(column) ? std::string() : *columns_[column]; }

std::optional<SqlRow> StorageTx::QueryOne(std::string_view sql, const SqlParams& params) {
    auto rows = Query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

}  // namespace Tessary::Server
