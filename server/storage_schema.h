#pragma once
// The studio database's schema as numbered steps. A database records the steps it has had in
// "schema_migrations"; opening it applies the missing ones in order, each in its own
// transaction, and refuses a database that is newer than this server.
//
// Steps are written once for every backend: a type that differs by database is written as a
// token in braces ("{BLOB}") and spelled by Storage::TypeName.

#include <string>
#include <vector>

#include "storage.h"

namespace Tessary::Server {

struct Migration {
    int version = 0;
    std::string name;
    std::vector<std::string> statements;
};

const std::vector<Migration>& SchemaMigrations();
int LatestSchemaVersion();

// Brings the database to the latest version. Empty on success, else why not.
std::string MigrateSchema(Storage& storage);

}  // namespace Tessary::Server
