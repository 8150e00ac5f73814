#pragma once
// glyphfall-server's options: one table for the command line and the configuration file
// (--config FILE, TOML: `port = 8080`, `db = "/var/lib/glyphfall/studio.db"`, the options'
// long names as keys; a flag on the command line wins over the file), grouped for --help, and
// `config-check`, which reads them all and prints the effective settings, secrets masked.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

#include "server_app.h"

namespace Tessary::Server {

struct LoggingOptions {
    std::string format = "text";     // "text" or "json"
    std::filesystem::path file;      // empty: standard error
};

void AddServerOptions(CLI::App& cli, ServerOptions& options, LoggingOptions& logging);
CLI::App* AddConfigCheck(CLI::App& cli);
int RunConfigCheck(const CLI::App& cli, const ServerOptions& options);

// An option's value as config-check shows it: a database address without its password, an
// SMTP address without its user and password, a token as "(set)".
std::string MaskedSetting(const std::string& name, const std::string& value);

}  // namespace Tessary::Server
