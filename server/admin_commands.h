#pragma once
// The studio's admin commands, subcommands of glyphfall-server that work on the database
// directly (a running server sees their changes at once):
//
//   gift add CODE --coins 50 [--uses 1] [--expires 2027-01-31|30d|12h] --db FILE
//   gift list --db FILE
//   config set FILE|JSON --db FILE      config show --db FILE
//   wall set FILE --db FILE             wall show --db FILE
//   media add NAME FILE --db FILE       (a picture served under /studio/NAME)
//   ads add ID --kind rewarded --picture URL --link URL [--seconds 15] --db FILE
//   ads list --db FILE
//   setting set KEY VALUE --db FILE     setting show --db FILE
//   stats --db FILE                     (level funnel, players, redeemed referrals, ad views)

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Tessary::Server {

class StorageTx;

// Runs `work` in one write transaction on the database `db` names and prints what it printed
// once it committed; `work` returns an error text to roll back and fail. The exit code.
int AdminOnDb(const std::string& db, const std::function<std::string(StorageTx&)>& work);
int AdminFail(const std::string& message);  // "glyphfall-server: message" on stderr; 1

class AdminCommands {
public:
    // `db` is the main command's --db, which may come before or after the subcommand.
    AdminCommands(CLI::App& app, const std::filesystem::path& db);
    bool Chosen() const { return static_cast<bool>(action_); }
    int Run() const;  // the exit code

    // "2027-01-31", "2027-01-31T12:00:00Z", "30d", "12h", "45m" -> seconds since the epoch.
    static std::optional<std::int64_t> ParseExpiry(const std::string& text, std::int64_t now);

private:
    const std::filesystem::path& db_;
    std::function<int()> action_;
};

}  // namespace Tessary::Server
