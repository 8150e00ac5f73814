#include "server_app.h"

#include "account_role.h"
#include "ads_role.h"
#include "backend_role.h"
#include "mailer.h"
#include "platform/log.h"
#include "storage_pg.h"
#include "studio_role.h"

namespace Tessary::Server {

ServerApp::ServerApp() = default;
ServerApp::~ServerApp() {
    Stop();
    server_.reset();  // the roles outlive every handler that may still be running
}

bool ServerApp::Setup(const ServerOptions& options) {
    server_ = std::make_unique<HttpServer>(options.limits);
    if (!server_->TrustProxies(options.trustedProxies)) return false;
    if (!content_.SetFolder(options.content)) return false;
    content_.Register(*server_);
    if (!options.web.empty()) {
        if (!web_.SetFolder(options.web)) return false;
        web_.Register(*server_);
    }
    if (!options.db.empty() && !SetupRoles(options)) return false;

    host_ = options.host;
    if (!server_->Start(host_, options.port)) return false;
    port_ = server_->port();
    Log::Info("[Server] Serving {}", content_.folder().string());
    return true;
}

bool ServerApp::SetupRoles(const ServerOptions& options) {
    // A database that cannot be used is reported and its requests fail; the rest still serves.
    storage_ = OpenStorage(options.db.string(), options.fullSync, options.dbConnections);
    const Clock clock = options.clock ? options.clock : SystemClock();
    // A database address is no folder (and may hold a password).
    const auto outbox = !options.outbox.empty()                ? std::filesystem::absolute(options.outbox)
                        : PgStorage::IsUrl(options.db.string()) ? std::filesystem::absolute("outbox")
                                                                : std::filesystem::absolute(options.db).parent_path() / "outbox";
    mailer_ = MakeMailer(options.smtp, outbox);
    if (options.smtp.empty()) Log::Info("[Server] Login-code mails go to {}", outbox.string());

    account_ = std::make_unique<AccountRole>(*storage_, *mailer_, clock);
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

std::string ServerApp::BaseUrl() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + "/";
}

bool ServerApp::Run() {
    if (!server_ || !server_->IsRunning()) return false;
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopRequested_; });
    return true;
}

void ServerApp::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    stopped_.notify_all();
    if (server_) server_->Stop();
}

bool ServerApp::IsRunning() const { return server_ && server_->IsRunning(); }

}  // namespace Tessary::Server
