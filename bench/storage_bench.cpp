// The studio server's storage on its own, without HTTP: a currency add (a conditional update in
// a write transaction) and a ticket look-up (a read), as requests make them, from 1 and 8
// threads, on SQLite (both sync settings) and on PostgreSQL.
//
// GLYPHFALL_BENCH_POSTGRES_URL names a PostgreSQL database (scripts/pg-temp makes one); its
// schema "bench_storage" is made afresh. Without it the PostgreSQL cases are skipped.

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/log.h"
#include "storage.h"

namespace Tessary::Server {
namespace {

namespace fs = std::filesystem;

// Times one small write and one small read through Storage::Run on each kind of storage.
// kRegistered registers the cases, Get opens and fills a storage on first use, and all threads of
// a case share it. Each thread picks its player by thread index modulo 16, so with 8 threads no
// two work on the same row; above 16 they would.
constexpr int kPlayers = 16;

// Returns an empty string when the variable is unset or the schema can't be made. A failed
// connection needs no check of its own: PQexec then yields no successful result, and PQfinish is
// due either way.
std::string PostgresUrl() {
    const char* url = std::getenv("GLYPHFALL_BENCH_POSTGRES_URL");
    if (!url || !*url) return {};
    PGconn* conn = PQconnectdb(url);
    // Swallows server notices, such as the one for a schema that does not exist yet, which libpq
    // would print to stderr.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(conn, "DROP SCHEMA IF EXISTS bench_storage CASCADE; CREATE SCHEMA bench_storage");
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    PQfinish(conn);
    if (!ok) return {};
    const std::string base = url;
    // Appends with "?" or, if the URL already has parameters, with "&". %3D is an encoded "=", so
    // connections opened with this URL find unqualified table names in bench_storage.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3Dbench_storage";
}

// One storage per kind for the whole run, with a player and balances per thread.
Storage* Get(const std::string& kind) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Storage>> storages;
    // Held while the storage is opened and filled, so threads that start together wait here and
    // then find it complete.
    std::lock_guard lock(mutex);
    auto& storage = storages[kind];
    // A storage that was opened but is not ready stays in the map and is not tried again; a kind
    // without a URL leaves a null entry and is looked up afresh on the next call.
    if (storage) return storage->Ready() ? storage.get() : nullptr;
    Log::SetQuiet(true);
    const fs::path folder = fs::temp_directory_path() / "glyphfall-storage-bench";
    if (kind == "postgresql") {
        const std::string url = PostgresUrl();
        if (url.empty()) return nullptr;
        storage = OpenStorage(url);
    } else {
        // Clears what an earlier run left, since the rows below use the same fixed ids every time.
        fs::remove_all(folder / kind);
        fs::create_directories(folder / kind);
        storage = OpenStorage((folder / kind / "studio.db").string(), kind == "sqlite_full");
    }
    if (!storage->Ready()) return nullptr;
    storage->Run(TxKind::Write, "bench", [](StorageTx& tx) {
        // For p = 3 this makes player "p3", a CN balance of 0 and a ticket with hash "hp3", the
        // names both benchmarks rebuild from the thread index.
        for (int p = 0; p < kPlayers; ++p) {
            const std::string id = "p" + std::to_string(p);
            tx.Exec("INSERT INTO players (id, custom_id, display_name, created_at) VALUES (?, ?, NULL, 0)", {id, id});
            tx.Exec("INSERT INTO balances (player_id, currency, amount) VALUES (?, 'CN', 0)", {id});
            tx.Exec("INSERT INTO tickets (hash, player_id, expires_at) VALUES (?, ?, ?)",
                    {"h" + id, id, std::int64_t{4'000'000'000}});
        }
    });
    return storage.get();
}

void CurrencyAdd(benchmark::State& state, const std::string& kind) {
    Storage* storage = Get(kind);
    if (!storage) {
        state.SkipWithError("no database (GLYPHFALL_BENCH_POSTGRES_URL for PostgreSQL)");
        return;
    }
    const std::string player = "p" + std::to_string(state.thread_index() % kPlayers);
    for (auto _ : state) {
        const bool ok = storage->Run(TxKind::Write, "bench add", [&](StorageTx& tx) {
            // The limit is tested in the same statement that adds, so no separate read is needed.
            // Starting from 0 and adding 1, the balance stays far below the limit of 10^12 and the
            // update keeps matching its row.
            benchmark::DoNotOptimize(tx.QueryOne(
                "UPDATE balances SET amount = amount + ? WHERE player_id = ? AND currency = 'CN' AND amount + ? <= ?"
                " RETURNING amount",
                {std::int64_t{1}, player, std::int64_t{1}, std::int64_t{1'000'000'000'000}}));
        });
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void TicketLookUp(benchmark::State& state, const std::string& kind) {
    Storage* storage = Get(kind);
    if (!storage) {
        state.SkipWithError("no database (GLYPHFALL_BENCH_POSTGRES_URL for PostgreSQL)");
        return;
    }
    // Must match the "h" + id that Get stores.
    const std::string hash = "hp" + std::to_string(state.thread_index() % kPlayers);
    for (auto _ : state) {
        const bool ok = storage->Run(TxKind::Read, "bench ticket", [&](StorageTx& tx) {
            benchmark::DoNotOptimize(tx.QueryOne("SELECT player_id, expires_at FROM tickets WHERE hash = ?", {hash}));
        });
        if (!ok) {
            state.SkipWithError("a read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The initialiser runs during static initialisation, which registers the cases before main looks
// for them; the value itself carries nothing. Real time is used because a thread waiting for a
// disk sync or a database server uses little CPU time.
const bool kRegistered = [] {
    for (const std::string kind : {"sqlite_full", "sqlite_normal", "postgresql"}) {
        benchmark::RegisterBenchmark(("StorageCurrencyAdd/" + kind).c_str(), CurrencyAdd, kind)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("StorageTicketLookUp/" + kind).c_str(), TicketLookUp, kind)
            ->Threads(1)
            ->Threads(8)
            ->UseRealTime();
    }
    return true;
}();

}  // namespace
}  // namespace Tessary::Server
