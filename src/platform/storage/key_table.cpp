#include "platform/storage/key_table.h"

namespace Tessary {

SqliteSchema KeyTableSchema(std::string tag, std::string_view table, std::vector<std::string> extraStatements) {
    const std::string t(table);
    SqliteSchema schema{std::move(tag),
                        "CREATE TABLE IF NOT EXISTS " + t +
                            "(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID;",
                        {
                            "SELECT type, value FROM " + t + " WHERE key = ?1",
                            "INSERT OR REPLACE INTO " + t + "(key, type, value) VALUES(?1, ?2, ?3)",
                            "SELECT 1 FROM " + t + " WHERE key = ?1",
                            "DELETE FROM " + t + " WHERE key = ?1",
                        }};
    for (std::string& s : extraStatements) schema.statements.push_back(std::move(s));
    return schema;
}

}  // namespace Tessary
