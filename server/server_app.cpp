#include "server_app.h"

#include <httplib.h>

#include "platform/log.h"

namespace Tessary::Server {

namespace {

// Request paths come from anyone: keep them on one printable line in the log.
std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text.substr(0, 512)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

ServerApp::ServerApp() : server_(std::make_unique<httplib::Server>()) {}
ServerApp::~ServerApp() { Stop(); }

bool ServerApp::Setup(const ServerOptions& options) {
    if (!content_.SetFolder(options.content)) return false;
    content_.Register(*server_);

    server_->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        Log::Info("[Server] {} {} {} {} {}", req.remote_addr, req.method, Printable(req.path), res.status,
                  res.body.size() ? res.body.size() : res.content_length_);
    });
    server_->set_keep_alive_timeout(5);
    server_->set_payload_max_length(1024 * 1024);

    host_ = options.host;
    if (options.port == 0) {
        port_ = server_->bind_to_any_port(host_);
        if (port_ <= 0) {
            Log::Error("[Server] Cannot bind {}", host_);
            return false;
        }
    } else {
        if (options.port < 0 || options.port > 65535 || !server_->bind_to_port(host_, options.port)) {
            Log::Error("[Server] Cannot bind {}:{}", host_, options.port);
            return false;
        }
        port_ = options.port;
    }
    Log::Info("[Server] Serving {}", content_.folder().string());
    return true;
}

std::string ServerApp::BaseUrl() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_) + "/";
}

bool ServerApp::Run() { return server_->listen_after_bind(); }

void ServerApp::Stop() { server_->stop(); }

bool ServerApp::IsRunning() const { return server_->is_running(); }

}  // namespace Tessary::Server
