// What the HTTP layer does with clients that misbehave: slow senders, header floods, big
// bodies and too many connections from one address. Raw sockets, so nothing is tidied up on
// the way.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "http_server.h"
#include "platform/log.h"

namespace Tessary::Server {
namespace {

using namespace std::chrono_literals;

// One TCP connection to the server, optionally from another loopback address.
class RawClient {
public:
    RawClient(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        timeval timeout{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    // What the server sends until it closes or `wait` passes without a byte.
    std::string Receive(std::chrono::milliseconds wait = 3000ms) {
        std::string got;
        char buffer[4096];
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // True once the server has closed its side (reading what it sent first).
    bool ClosedWithin(std::chrono::milliseconds wait) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!closed_ && std::chrono::steady_clock::now() < end) Receive(50ms);
        return closed_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

std::string StatusOf(const std::string& answer) { return answer.substr(0, std::min<size_t>(answer.find("\r\n"), 12)); }

class HttpLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        HttpLimits limits;
        limits.headerTimeoutSeconds = 1;
        limits.idleTimeoutSeconds = 5;
        limits.maxHeaderCount = 20;
        limits.maxHeaderBytes = 2048;
        limits.maxBodyBytes = 64 * 1024;
        limits.maxConnectionsPerAddress = 4;
        limits.threads = 2;
        server = std::make_unique<HttpServer>(limits);
        auto size = [](const HttpRequest& r) { return HttpResponse::Text(200, std::to_string(r.body.size())); };
        server->Route("POST", "/small", size, 1024);
        server->Route("POST", "/large", size);
        server->Route("GET", "/hello", [](const HttpRequest&) { return HttpResponse::Text(200, "hello"); });
        ASSERT_TRUE(server->Start("127.0.0.1", 0));
    }

    // A well-behaved client's request, answered while the others misbehave.
    int Hello(const char* from = "127.0.0.1") {
        RawClient client(server->port(), from);
        if (!client.Send("GET /hello HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n")) return 0;
        const std::string answer = client.Receive();
        return answer.starts_with("HTTP/1.1 200") && answer.ends_with("hello") ? 200 : -1;
    }

    Log::Capture capture;
    std::unique_ptr<HttpServer> server;
};

TEST_F(HttpLimitsTest, ASlowSenderIsCutOffWhileOthersAreServed) {
    struct Case {
        const char* name;
        std::string start;  // then one byte at a time, each well inside the idle time-out
    };
    const Case cases[] = {
        {"headers", "GET /hello HTTP/1.1\r\nHost: t\r\nX-Slow: "},
        {"body", "POST /large HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n"},
        // After an answered request the connection waits with the idle time-out; the next
        // request's headers still get only the header time-out.
        {"headers on a kept-alive connection",
         "GET /hello HTTP/1.1\r\nHost: t\r\n\r\nGET /hello HTTP/1.1\r\nHost: t\r\nX-Slow: "},
    };
    for (const auto& c : cases) {
        RawClient slow(server->port());
        ASSERT_TRUE(slow.Send(c.start)) << c.name;
        const auto began = std::chrono::steady_clock::now();
        bool cut = false;
        while (!cut && std::chrono::steady_clock::now() - began < 4s) {
            slow.Send("a");
            EXPECT_EQ(Hello(), 200) << c.name;
            cut = slow.ClosedWithin(200ms);
        }
        EXPECT_TRUE(cut) << c.name << ": a client trickling bytes kept its connection";
    }
}

TEST_F(HttpLimitsTest, TooManyOrTooLargeHeadersAreRefused) {
    struct Case {
        const char* name;
        std::string target, headers;
    };
    std::string many, large, flood;
    for (int i = 0; i < 40; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
    large = "X-Large: " + std::string(8 * 1024, 'a') + "\r\n";
    for (int i = 0; i < 200000; ++i) flood += "X-Flood: b\r\n";  // 2.2 MB of header lines
    const std::string longQuery = "/hello?q=" + std::string(4 * 1024, 'q');
    const Case cases[] = {{"many", "/hello", many}, {"large", "/hello", large}, {"flood", "/hello", flood},
                          {"long target", longQuery, ""}};
    for (const auto& c : cases) {
        RawClient client(server->port());
        // The flood may be cut off part way: the server stops reading and answers or closes.
        const bool sentAll = client.Send("GET " + c.target + " HTTP/1.1\r\nHost: t\r\n" + c.headers + "\r\n");
        const std::string answer = client.Receive();
        EXPECT_TRUE(answer.empty() || StatusOf(answer) == "HTTP/1.1 431") << c.name << ": " << StatusOf(answer);
        EXPECT_EQ(answer.find("hello"), std::string::npos) << c.name;
        if (!sentAll) {
            EXPECT_EQ(std::string(c.name), "flood");
        }
        EXPECT_EQ(Hello(), 200) << c.name;
    }
}

// Hundreds of query parameters used to leave the connection hanging (no room for their
// records): answered 414 at once, and the server serves on.
TEST_F(HttpLimitsTest, AQueryOfManyParametersIsAnsweredAtOnce) {
    std::string query;
    for (int i = 0; i < 700; ++i) query += (i ? "&" : "") + std::string("a=1");
    RawClient client(server->port());
    ASSERT_TRUE(client.Send("GET /hello?" + query + " HTTP/1.1\r\nHost: t\r\n\r\n"));
    EXPECT_EQ(StatusOf(client.Receive(1500ms)), "HTTP/1.1 414");
    EXPECT_TRUE(client.ClosedWithin(1000ms));
    RawClient few(server->port());
    ASSERT_TRUE(few.Send("GET /hello?a=1&b=2 HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(few.Receive()), "HTTP/1.1 200");
    EXPECT_EQ(Hello(), 200);
}

TEST_F(HttpLimitsTest, ABodyOverTheRouteBoundIsRefusedWith413) {
    const std::string megabyte(1024 * 1024, 'x');
    struct Case {
        const char* path;
        size_t size;
        bool chunked;
        int status;
    };
    const Case cases[] = {
        {"/small", 1024, false, 200},
        {"/small", 1025, false, 413},
        {"/small", megabyte.size(), false, 413},
        {"/small", megabyte.size(), true, 413},
        {"/large", 64 * 1024, true, 200},
        {"/large", megabyte.size(), false, 413},  // the layer's own bound caps every route
    };
    for (const auto& c : cases) {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(5);
        auto post = [&]() {
            if (!c.chunked) return client.Post(c.path, megabyte.substr(0, c.size), "application/octet-stream");
            return client.Post(
                c.path,
                [&](size_t offset, httplib::DataSink& sink) {
                    if (offset >= c.size) {
                        sink.done();
                        return true;
                    }
                    return sink.write(megabyte.data(), std::min<size_t>(c.size - offset, 16 * 1024));
                },
                "application/octet-stream");
        };
        auto res = post();
        ASSERT_TRUE(res) << c.path << " " << c.size;
        EXPECT_EQ(res->status, c.status) << c.path << " " << c.size << (c.chunked ? " chunked" : "");
        if (c.status == 200) {
            EXPECT_EQ(res->body, std::to_string(c.size));
        }
    }
    // A length no one should wait for is refused before any of it is sent, as is one the
    // client asks leave for.
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
        RawClient huge(server->port());
        huge.Send("POST /small HTTP/1.1\r\nHost: t\r\nContent-Length: " +
                  std::string(expect.empty() ? "100000000" : "2000") + "\r\n" + expect + "\r\n");
        EXPECT_EQ(StatusOf(huge.Receive()), "HTTP/1.1 413") << expect;
    }
    EXPECT_EQ(Hello(), 200);
}

// Two lengths for one body is how a request is smuggled past a proxy that reads the other one:
// refused, the connection closed, and nothing hidden in the body is taken as a request.
TEST_F(HttpLimitsTest, ARequestWithTwoLengthsIsRefusedAndTheConnectionClosed) {
    const std::string hidden = "GET /hello HTTP/1.1\r\nHost: t\r\n\r\n";
    const std::vector<std::string> framings = {
        "Content-Length: 3\r\nContent-Length: " + std::to_string(3 + hidden.size()) + "\r\n",
        "Content-Length: " + std::to_string(3 + hidden.size()) + "\r\nContent-Length: 3\r\n",
        "Content-Length: 3\r\nContent-Length: 3\r\n",
        "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n",
    };
    for (const std::string& framing : framings) {
        RawClient client(server->port());
        ASSERT_TRUE(client.Send("POST /small HTTP/1.1\r\nHost: t\r\n" + framing + "\r\nabc" + hidden));
        const std::string answer = client.Receive(1000ms);
        EXPECT_EQ(StatusOf(answer), "HTTP/1.1 400") << framing << answer;
        EXPECT_EQ(answer.find("hello"), std::string::npos) << framing << answer;
        EXPECT_TRUE(client.ClosedWithin(2000ms)) << framing;
    }
    EXPECT_EQ(Hello(), 200);
}

TEST_F(HttpLimitsTest, OneAddressCannotTakeEveryConnection) {
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_TRUE(held.back()->Send("GET /hello HTTP/1.1\r\n"));
    }
    // The server's two threads accept side by side: one that has just taken the fourth may not
    // have counted it yet when the other takes a fifth. Once all four are counted, a fifth is
    // closed unanswered.
    std::string answer = "not tried";
    for (int tries = 0; tries < 20 && !answer.empty(); ++tries) {
        std::this_thread::sleep_for(20ms);
        RawClient fifth(server->port());
        fifth.Send("GET /hello HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
        answer = fifth.Receive();
    }
    EXPECT_EQ(answer, "");
    EXPECT_EQ(Hello("127.0.0.2"), 200);  // another address is not held back

    held.pop_back();
    int status = 0;
    for (int tries = 0; tries < 50 && status != 200; ++tries) {
        std::this_thread::sleep_for(20ms);  // the server notices the close on its next poll
        status = Hello();
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace Tessary::Server

namespace Tessary::Server {
namespace {

// Many clients each sending a large body at once: what they hold together is bounded, the
// one over it gets 503, and the room comes back once the others are answered.
TEST(HttpBodyBuffer, BodiesHeldAtOnceStayUnderTheBound) {
    Log::Capture capture;
    HttpLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    limits.maxBufferedBodyBytes = 100 * 1024;
    limits.threads = 2;
    HttpServer server(limits);
    server.Route("POST", "/large", [](const HttpRequest& r) { return HttpResponse::Text(200, std::to_string(r.body.size())); });
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    const std::string head = "POST /large HTTP/1.1\r\nHost: t\r\nContent-Length: 61440\r\n\r\n";
    const std::string part(30 * 1024, 'x');
    RawClient first(server.port()), second(server.port());
    ASSERT_TRUE(first.Send(head + part + part.substr(0, 20 * 1024)));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(second.Send(head + part + part));
    EXPECT_EQ(StatusOf(second.Receive(2000ms)), "HTTP/1.1 503");
    ASSERT_TRUE(first.Send(part.substr(0, 10 * 1024)));
    EXPECT_EQ(StatusOf(first.Receive(2000ms)), "HTTP/1.1 200");
    RawClient third(server.port());
    ASSERT_TRUE(third.Send(head + part + part));
    EXPECT_EQ(StatusOf(third.Receive(2000ms)), "HTTP/1.1 200");
    server.Stop();
}

TEST(HttpConnectionCap, ConnectionsOverTheCapWaitForAFreeOne) {
    Log::Capture capture;
    HttpLimits limits;
    limits.maxConnections = 4;
    limits.threads = 1;  // one worker holds the whole cap
    HttpServer server(limits);
    server.Route("GET", "/hello", [](const HttpRequest&) { return HttpResponse::Text(200, "hello"); });
    ASSERT_TRUE(server.Start("127.0.0.1", 0));

    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawClient>(server.port(), ("127.0.0." + std::to_string(2 + i)).c_str()));
        ASSERT_TRUE(held.back()->Send("GET /hello HTTP/1.1\r\n"));
    }
    RawClient waiting(server.port(), "127.0.0.9");
    ASSERT_TRUE(waiting.Send("GET /hello HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(waiting.Receive(300ms), "");  // not taken while four are open
    held.clear();
    EXPECT_TRUE(waiting.Receive().starts_with("HTTP/1.1 200"));
}

}  // namespace
}  // namespace Tessary::Server
