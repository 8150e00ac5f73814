#pragma once
// The ceiling a load client can measure: a libmicrohttpd server that answers every request with
// one short JSON body and does nothing else, run with the studio server's threading (a pool of
// one polling thread per core over epoll). A figure near this ceiling measures the client or
// loopback, not the server.

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace Tessary::Bench {

class HelloServer {
public:
    HelloServer() {
        const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        loopback.sin_port = 0;  // a free port
        daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, &OnRequest,
                                   this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&loopback),
                                   MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(threads),
                                   MHD_OPTION_CONNECTION_LIMIT, 4096u, MHD_OPTION_END);
        if (daemon_) {
            const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
            port_ = info ? info->port : 0;
        }
    }
    ~HelloServer() {
        if (daemon_) MHD_stop_daemon(daemon_);
    }
    HelloServer(const HelloServer&) = delete;
    HelloServer& operator=(const HelloServer&) = delete;

    int port() const { return port_; }

private:
    static MHD_Result OnRequest(void*, MHD_Connection* connection, const char*, const char*, const char*,
                                const char*, size_t* uploadSize, void** context) {
        // The body (if any) arrives in calls of its own: take it, then answer on the last call.
        if (!*context) {
            static int started;
            *context = &started;
            return MHD_YES;
        }
        if (*uploadSize) {
            *uploadSize = 0;
            return MHD_YES;
        }
        static const char kBody[] = R"({"ticket":"hello"})";
        MHD_Response* response =
            MHD_create_response_from_buffer(sizeof kBody - 1, const_cast<char*>(kBody), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(response, "Content-Type", "application/json");
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return queued;
    }

    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
};

}  // namespace Tessary::Bench
