#pragma once
// The role tests' PostgreSQL backend: each test gets a schema of its own in the database that
// GLYPHFALL_TEST_POSTGRES_URL names (scripts/test starts a throw-away cluster for it), so tests
// run side by side on one database. Without the variable those cases are skipped.

#include <libpq-fe.h>

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include "server_process.h"

namespace Tessary::Server::Testing {

inline std::string PostgresTestUrl() {
    const char* url = std::getenv("GLYPHFALL_TEST_POSTGRES_URL");
    return url ? url : "";
}

// `url` with more connection parameters after it.
inline std::string WithParameters(const std::string& url, const std::string& parameters) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + parameters;
}

// A connection to the test database that keeps its notices ("drop cascades to ...") to itself.
inline PGconn* PostgresConnect(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// Runs one statement on the test database; the error text, empty on success.
inline std::string PostgresRun(const std::string& sql, const std::string& url = PostgresTestUrl()) {
    PGconn* conn = PostgresConnect(url);
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(result);
        PQclear(result);
    }
    PQfinish(conn);
    return error;
}

// The first column of every row a query answers, on the test database.
inline std::vector<std::string> PostgresColumn(const std::string& sql, const std::string& url = PostgresTestUrl()) {
    std::vector<std::string> values;
    PGconn* conn = PostgresConnect(url);
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQresultStatus(result) == PGRES_TUPLES_OK)
            for (int r = 0; r < PQntuples(result); ++r) values.emplace_back(PQgetvalue(result, r, 0));
        else ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
        PQclear(result);
    } else {
        ADD_FAILURE() << PQerrorMessage(conn);
    }
    PQfinish(conn);
    return values;
}

// The schema of a test's folder (folders are fresh per test; one test may use several).
inline std::string SchemaOf(const fs::path& folder) {
    std::string name = "t_";
    for (const char c : folder.filename().string().substr(0, 40))
        name += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '_';
    return name + fmt::format("_{:016x}", std::hash<std::string>()(folder.string()));
}

// The server's address for that schema; its connections carry the schema's name, so a test
// can find (and end) them.
inline std::string SchemaUrl(const std::string& schema) {
    return WithParameters(PostgresTestUrl(), "options=-csearch_path%3D" + schema + "&application_name=" + schema);
}

inline StorageBackend PostgresBackend() {
    StorageBackend backend{"postgresql", [](const fs::path& folder) {
                               const std::string schema = SchemaOf(folder);
                               const std::string error = PostgresRun("CREATE SCHEMA " + schema);
                               EXPECT_EQ(error, "") << "cannot make the test's schema";
                               return SchemaUrl(schema);
                           }};
    backend.unavailable = [] {
        return PostgresTestUrl().empty()
                   ? std::string("GLYPHFALL_TEST_POSTGRES_URL is not set (scripts/test sets it); PostgreSQL cases skipped")
                   : std::string();
    };
    backend.remove = [](const fs::path& folder) { PostgresRun("DROP SCHEMA IF EXISTS " + SchemaOf(folder) + " CASCADE"); };
    return backend;
}

// Every storage the role tests run on.
inline auto AllBackends() { return ::testing::Values(SqliteBackend(), PostgresBackend()); }

}  // namespace Tessary::Server::Testing
