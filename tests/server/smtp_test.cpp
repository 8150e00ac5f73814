/*
 * Runs a real server process against a small in-process SMTP relay and follows a login code from
 * the mail back into the login request. The relay takes one connection on its own thread, records
 * the lines the client sends, and hands the transcript to the test under a mutex and condition
 * variable. The relay has to exist before the server starts, because its port goes into the
 * server's command line.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "server_process.h"

namespace Tessary::Server::Testing {
namespace {

// A relay on loopback that speaks just enough SMTP to take one message per session.
class LoopbackRelay {
public:
    LoopbackRelay() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at zero, so the system picks a free one; getsockname below reads back
        // which it was.
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackRelay() {
        // On Linux, shutdown wakes an accept still blocked in Serve, so the join can finish even
        // if no client ever connected.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

    // The envelope and message of the first session, once it is complete (or empty after 10 s).
    std::string Received() {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and a session that finished before this
        // wait began.
        done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; });
        return received_;
    }

private:
    void Serve() {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::string transcript, pending;
        auto say = [&](const std::string& line) { send(fd, line.data(), line.size(), MSG_NOSIGNAL); };
        say("220 relay ready\r\n");
        bool inData = false;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            pending.append(buffer, std::size_t(n));
            // One recv may hold several lines or part of one. "EHLO x\r\nMA" yields one line and
            // leaves "MA" in pending for the next read.
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                transcript += line + "\n";
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        say("250 queued\r\n");
                    }
                } else if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                    say("250 relay\r\n");
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                    // The break leaves only the inner loop; the session ends when the client
                    // closes and recv returns 0.
                    pending.clear();
                    break;
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        close(fd);
        std::lock_guard lock(mutex_);
        received_ = transcript;
        finished_ = true;
        done_.notify_all();
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::string received_;
};

TEST(SmtpTest, ALoginCodeGoesOutThroughTheRelay) {
    const fs::path folder = FreshFolder("smtp");
    // Declared outside the server's block, so the relay outlives the process that talks to it.
    LoopbackRelay relay;
    {
        ServerProcess server(SqliteBackend(), folder);
        ASSERT_TRUE(server.Start({"--smtp", "smtp://127.0.0.1:" + std::to_string(relay.port())}));
        Http http = server.Client();
        ASSERT_EQ(http.Get("/account/register.php?deviceid=d&email=m%40example.com&arabic=True").status, 200);
        EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=m%40example.com&arabic=True").body, "emailed");
        const std::string received = relay.Received();
        EXPECT_NE(received.find("RCPT TO:<m@example.com>"), std::string::npos) << received;
        // The transcript's lines were split at CRLF; put them back the way the mail was sent.
        std::string mail;
        for (std::size_t at = 0, end; (end = received.find('\n', at)) != std::string::npos; at = end + 1)
            mail += received.substr(at, end - at) + "\r\n";
        // Mail parsing starts at the first "From:" header, past the envelope; the search is
        // case-sensitive, so "MAIL FROM:" does not match.
        const std::string code = LoginCodeInMail(mail.substr(mail.find("From:")));
        ASSERT_EQ(code.size(), 6u) << received;
        EXPECT_EQ(http.Get("/account/login.php?deviceid=d&email=m%40example.com&code=" + code + "&arabic=True").body,
                  "{}");
        EXPECT_FALSE(fs::exists(folder / "outbox"));
        // The code is a credential, so it must not appear in the server's log.
        EXPECT_EQ(server.Log().find(code), std::string::npos);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace Tessary::Server::Testing
