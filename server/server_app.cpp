/*
 * Builds the server from its options, runs it until a stop is asked for and takes it down again.
 * Setup creates the main HTTP server and its metrics, registers content, web files, the database
 * roles and the operations routes, and starts listening last, so no request meets a half-built set
 * of routes. Run then blocks on a condition variable that Stop signals from another thread. The
 * roles keep to one metered storage, and the destructor ends the servers before the members those
 * handlers use.
 */
#include "server_app.h"

#include "account_role.h"
#include "ads_role.h"
#include "backend_role.h"
#include "mailer.h"
#include "metrics.h"
#include "operations.h"
#include "platform/base/log.h"
#include "secrets.h"
#include "storage_pg.h"
#include "studio_role.h"

namespace Tessary::Server {

ServerApp::ServerApp() = default;
ServerApp::~ServerApp() {
    Stop();
    metricsServer_.reset();
    server_.reset();  // the roles outlive every handler that may still be running
}

bool ServerApp::Setup(const ServerOptions& options) {
    server_ = std::make_unique<HttpServer>(options.limits);
    metrics_ = std::make_unique<Metrics>(*server_);
    // The observer holds a plain pointer to the metrics, so metrics_ must not be replaced or
    // destroyed while the server can still report requests.
    server_->Observe([metrics = metrics_.get()](const HttpRecord& record) { metrics->Observe(record); });
    if (!server_->TrustProxies(options.trustedProxies)) return false;
    if (!content_.SetFolder(options.content)) return false;
    content_.Register(*server_);
    if (!options.web.empty()) {
        if (!web_.SetFolder(options.web)) return false;
        web_.Register(*server_);
    }
    // Without a database no role is created and storage_ stays null, which is what
    // RegisterOperations is then given.
    if (!options.db.empty() && !SetupRoles(options)) return false;
    RegisterOperations(*server_, storage_.get());
    if (!SetupMetrics(options)) return false;

    host_ = options.host;
    if (!server_->Start(host_, options.port)) return false;
    port_ = server_->port();
    Log::Info("[Server] Serving {}", content_.folder().string());
    return true;
}

bool ServerApp::SetupRoles(const ServerOptions& options) {
    // A database that cannot be used is reported and its requests fail; the rest still serves.
    storage_ = std::make_unique<MeteredStorage>(OpenStorage(options.db.string(), options.fullSync, options.dbConnections),
                                                *metrics_);
    metrics_->SetStorage(storage_.get());
    const Clock clock = options.clock ? options.clock : SystemClock();
    // A database address is no folder (and may hold a password).
    const auto outbox = !options.outbox.empty()                ? std::filesystem::absolute(options.outbox)
                        : PgStorage::IsUrl(options.db.string()) ? std::filesystem::absolute("outbox")
                                                                : std::filesystem::absolute(options.db).parent_path() / "outbox";
    // For a database file /srv/data/game.db with no outbox option this is /srv/data/outbox; for a
    // database address it is "outbox" under the working directory. The key file below is placed by
    // the same rule.
    mailer_ = std::make_unique<MeteredMailer>(MakeMailer(options.smtp, outbox), *metrics_);
    if (options.smtp.empty()) Log::Info("[Server] Login-code mails go to {}", outbox.string());

    // The login codes' key lives outside the database, so a copy of the database alone does
    // not give the codes away; processes sharing a database share it (GLYPHFALL_SERVER_KEY).
    const auto keyFile = !options.keyFile.empty()                 ? std::filesystem::absolute(options.keyFile)
                         : PgStorage::IsUrl(options.db.string()) ? std::filesystem::absolute("server.key")
                                                                 : std::filesystem::absolute(options.db).parent_path() / "server.key";
    const std::string codeKey = Secrets::ServerKey(keyFile.string());
    // A missing key is only logged and the account role is still created with an empty one,
    // whereas a studio role that is not ready makes the whole Setup fail.
    if (codeKey.empty()) Log::Error("[Server] Without the server key no login code can be made or checked");
    account_ = std::make_unique<AccountRole>(*storage_, *mailer_, clock, codeKey);
    studio_ = std::make_unique<StudioRole>(*storage_, options.studio);
    if (!studio_->Ready()) return false;
    backend_ = std::make_unique<BackendRole>(*storage_, clock);
    ads_ = std::make_unique<AdsRole>(*storage_);
    account_->Register(*server_);
    studio_->Register(*server_);
    backend_->Register(*server_);
    ads_->Register(*server_);
    return true;
}

bool ServerApp::SetupMetrics(const ServerOptions& options) {
    if (options.metricsPort < 0) {
        // With a negative port, metrics share the main server and only when a token is set; with
        // neither port nor token they are not served, which still counts as success.
        if (!options.metricsToken.empty()) server_->Route("GET", "/metrics", metrics_->Handler(options.metricsToken));
        return true;
    }
    HttpLimits limits;
    limits.threads = 2;  // MHD takes a pool of one as none
    limits.maxConnections = 64;
    limits.drainSeconds = 2;
    metricsServer_ = std::make_unique<HttpServer>(limits);
    metricsServer_->Route("GET", "/metrics", metrics_->Handler(options.metricsToken));
    if (!metricsServer_->Start(options.metricsHost, options.metricsPort)) return false;
    const bool v6 = options.metricsHost.find(':') != std::string::npos;
    Log::Info("[Server] Metrics on http://{}:{}/metrics", v6 ? "[" + options.metricsHost + "]" : options.metricsHost,
              metricsServer_->port());
    return true;
}

std::string ServerApp::BaseUrl() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + "/";
}

bool ServerApp::Run() {
    std::unique_lock lock(mutex_);
    // A stop asked for while starting has already stopped the server: that is no failure.
    if (stopRequested_) return true;
    if (!server_ || !server_->IsRunning()) return false;
    // The condition is checked before sleeping and after each wake-up, so an early stop or a
    // spurious wake-up is handled.
    stopped_.wait(lock, [this] { return stopRequested_; });
    return true;
}

void ServerApp::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that Run cannot miss the signal between checking the flag and
        // going to sleep. The flag is not cleared here, so a later Run returns at once.
        stopRequested_ = true;
    }
    stopped_.notify_all();
    // Done after the lock is released, so Run can return before the servers have finished
    // stopping. The destructor calls Stop again, so stopping a server twice has to be harmless.
    if (server_) server_->Stop();
    if (metricsServer_) metricsServer_->Stop();
}

bool ServerApp::IsRunning() const { return server_ && server_->IsRunning(); }

}  // namespace Tessary::Server
