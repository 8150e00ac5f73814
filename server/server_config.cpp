#include "server_config.h"

#include <iostream>

#include "platform/application.h"
#include "storage.h"

namespace Tessary::Server {

void AddServerOptions(CLI::App& cli, ServerOptions& options, LoggingOptions& logging) {
    cli.set_version_flag("--version", "glyphfall-server " + Application::versionLine(), "Print the version and exit");
    cli.set_config("--config", "", "Read the options from this TOML file (keys are the long option names)")
        ->group("Configuration");
    // A misspelt key must not pass as a setting that took.
    cli.allow_config_extras(CLI::config_extras_mode::error);
    cli.footer(
        "Environment:\n"
        "  GLYPHFALL_SMTP_USER, GLYPHFALL_SMTP_PASSWORD   the SMTP relay's login (never on the command line)\n"
        "  PGPASSWORD                                     the PostgreSQL password (or ~/.pgpass, or passfile= in"
        " --db)\n"
        "  GLYPHFALL_METRICS_TOKEN                        --metrics-token\n"
        "  GLYPHFALL_SERVER_KEY                           --key-file (the login codes' key, shared by every process)\n"
        "Signals: SIGTERM or SIGINT stops after the requests in flight; SIGHUP reopens --log-file.");

    const std::string listening = "Listening";
    cli.add_option("--host", options.host, "Address to listen on")->capture_default_str()->group(listening);
    cli.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str()
        ->group(listening);
    cli.add_option("--trusted-proxy", options.trustedProxies,
                   "Address of a load balancer whose X-Real-IP header names the client (repeatable); the"
                   " header is ignored from anyone else")
        ->group(listening);
    cli.add_option("--threads", options.limits.threads, "HTTP worker threads; 0: one per core")
        ->capture_default_str()
        ->group(listening);

    const std::string storage = "Storage";
    cli.add_option("--content", options.content, "Content folder to serve")->capture_default_str()->group(storage);
    cli.add_option("--db", options.db,
                   "Studio database: a SQLite file (made on first start) or a postgresql:// address; serves every"
                   " role")
        ->group(storage);
    cli.add_option("--db-connections", options.dbConnections,
                   "Connections this process keeps to a PostgreSQL database (0: 16)")
        ->check(CLI::Range(0u, 1000u))
        ->capture_default_str()
        ->group(storage);
    cli.add_option_function<std::string>(
           "--db-sync", [&options](const std::string& sync) { options.fullSync = sync == "full"; },
           "SQLite: full syncs on every commit; normal at checkpoints")
        ->check(CLI::IsMember({"full", "normal"}))
        ->default_str("full")
        ->group(storage);
    cli.add_option("--studio", options.studio, "Folder with wall.json and its pictures (else from the database)")
        ->check(CLI::ExistingDirectory)
        ->group(storage);
    cli.add_option("--web", options.web, "Folder of the web build (scripts/web) to serve at /play/")
        ->check(CLI::ExistingDirectory)
        ->group(storage);

    const std::string mail = "Mail";
    cli.add_option("--smtp", options.smtp,
                   "SMTP relay for login codes (smtp://host:587 or smtps://host:465); without it they are written to"
                   " the folder \"outbox\" beside the database")
        ->group(mail);
    cli.add_option("--outbox", options.outbox,
                   "Folder for the login-code mails without --smtp (default: \"outbox\" beside a database file, else"
                   " in the working folder)")
        ->group(mail);
    cli.add_option("--key-file", options.keyFile,
                   "The server's key for login codes, made with mode 0600 on first start (default: \"server.key\""
                   " beside a database file, else in the working folder); GLYPHFALL_SERVER_KEY overrides it")
        ->group(mail);

    const std::string limits = "Limits";
    // Behind a reverse proxy every client has the proxy's address: raise the cap there.
    cli.add_option("--max-connections-per-address", options.limits.maxConnectionsPerAddress,
                   "Open connections one client address may hold")
        ->check(CLI::Range(1u, 100000u))
        ->capture_default_str()
        ->group(limits);
    cli.add_option("--max-connections", options.limits.maxConnections, "Open connections in all")
        ->check(CLI::Range(1u, 1000000u))
        ->capture_default_str()
        ->group(limits);
    cli.add_option("--max-buffered-body-bytes", options.limits.maxBufferedBodyBytes,
                   "Request-body bytes held at once across every connection; past it a request gets 503")
        ->check(CLI::Range(std::size_t{1024 * 1024}, std::size_t{1} << 40))
        ->capture_default_str()
        ->group(limits);
    cli.add_option("--drain-seconds", options.limits.drainSeconds,
                   "On SIGTERM, how long the requests in flight may take to finish before the server stops")
        ->check(CLI::Range(0, 3600))
        ->capture_default_str()
        ->group(limits);

    const std::string metrics = "Metrics";
    cli.add_option("--metrics-port", options.metricsPort,
                   "Serve /metrics (Prometheus) on a listener of its own on this port; 0 picks one")
        ->check(CLI::Range(0, 65535))
        ->group(metrics);
    cli.add_option("--metrics-host", options.metricsHost, "Address of the metrics listener (a private one)")
        ->capture_default_str()
        ->group(metrics);
    // A secret: from the environment or the configuration file, not the command line.
    cli.add_option("--metrics-token", options.metricsToken,
                   "Bearer token /metrics asks for; without --metrics-port it serves /metrics on the main port")
        ->envname("GLYPHFALL_METRICS_TOKEN")
        ->group(metrics);

    const std::string logs = "Logging";
    cli.add_option("--log-format", logging.format, "text, or json: one object a line for log shippers")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str()
        ->group(logs);
    cli.add_option("--log-file", logging.file, "Write the log to this file (reopened on SIGHUP) instead of stderr")
        ->group(logs);
}

CLI::App* AddConfigCheck(CLI::App& cli) {
    return cli.add_subcommand("config-check",
                              "Read the options (--config FILE and the command line), check them and print the"
                              " effective settings with secrets masked");
}

std::string MaskedSetting(const std::string& name, const std::string& value) {
    if (value.empty()) return value;
    if (name == "db") return DescribeDatabase(value);
    if (name == "smtp") {
        // smtp://user:password@host:587: keep the scheme and the host.
        const auto scheme = value.find("://");
        const auto at = value.rfind('@');
        if (scheme != std::string::npos && at != std::string::npos && at > scheme)
            return value.substr(0, scheme + 3) + "***@" + value.substr(at + 1);
        return value;
    }
    if (name.find("token") != std::string::npos || name.find("password") != std::string::npos) return "(set)";
    return value;
}

int RunConfigCheck(const CLI::App& cli, const ServerOptions& options) {
    // What the options alone cannot tell: the folders they name.
    std::error_code ec;
    if (!std::filesystem::is_directory(options.content, ec)) {
        std::cerr << "glyphfall-server: the content folder \"" << options.content.string() << "\" is missing\n";
        return 1;
    }
    for (const CLI::Option* option : cli.get_options()) {
        const std::string name = option->get_single_name();
        if (option->get_lnames().empty() || name == "help" || name == "version" || name == "config") continue;
        std::string value;
        if (option->count() > 0) {
            for (const std::string& result : option->results())
                value += (value.empty() ? "" : ", ") + MaskedSetting(name, result);
        } else {
            value = option->get_default_str();
        }
        std::cout << name << " = " << (value.empty() ? "(not set)" : value)
                  << (option->count() > 0 ? "" : "    (default)") << "\n";
    }
    std::cout << "configuration ok\n";
    return 0;
}

}  // namespace Tessary::Server
