#include "server_app.h"

#include "platform/log.h"

namespace Tessary::Server {

ServerApp::ServerApp() = default;
ServerApp::~ServerApp() { Stop(); }

bool ServerApp::Setup(const ServerOptions& options) {
    server_ = std::make_unique<HttpServer>(options.limits);
    if (!content_.SetFolder(options.content)) return false;
    content_.Register(*server_);

    host_ = options.host;
    if (!server_->Start(host_, options.port)) return false;
    port_ = server_->port();
    Log::Info("[Server] Serving {}", content_.folder().string());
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
