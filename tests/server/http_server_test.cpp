/*
 * Drives the HTTP layer through real loopback connections and checks routing, decoding, error
 * answers, the request log, client addresses and binding. The fixture's routes answer with text
 * that reveals which handler ran and what it was given, so the tests can judge the layer from
 * response bodies. Routes are registered before the start, and clients are made after it because
 * they need the port chosen then. A log capture runs alongside, so tests can also check what was
 * logged.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "http_server.h"
#include "platform/base/log.h"

namespace Tessary::Server {
namespace {

// Shows pairs in their stored order, so lost repeats or reordering change the text: x=1 and an
// empty flag become "x=1|flag=". An empty list gives an empty string.
std::string Join(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) out += (out.empty() ? "" : "|") + k + "=" + v;
    return out;
}

// A layer with a few routes that tell which one answered, on a free loopback port.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.Route("GET", "/a/", [](const HttpRequest&) { return HttpResponse::Text(200, "get a"); });
        server.Route("POST", "/a/", [](const HttpRequest&) { return HttpResponse::Text(200, "post a"); });
        // The empty method accepts whatever method comes. The prefix lies inside /a/, so a request
        // for /a/b/c matches both and shows that the longer one wins.
        server.Route("", "/a/b/", [](const HttpRequest& r) { return HttpResponse::Text(200, "any ab " + r.method); });
        server.Route("", "/echo", [](const HttpRequest& r) {
            // Null when the parameter is absent, which the answer shows as "-" to keep it apart
            // from an empty value.
            const std::string* x = r.Query("x");
            return HttpResponse::Json(200, "q:" + Join(r.query) + ";f:" + Join(r.form) + ";x" +
                                               std::to_string(r.QueryCount("x")) + "=" + (x ? *x : "-") +
                                               ";path:" + r.path + ";from:" + r.clientAddress);
        });
        // The return type must be spelled out: a body that only throws would be deduced as void,
        // which is no HttpResponse.
        server.Route("GET", "/boom", [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("exploded"); });
        ASSERT_TRUE(server.Start("127.0.0.1", 0));
    }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", server.port());
        // Sends the target exactly as the test wrote it, so the server and not the client is what
        // handles the escapes.
        client.set_url_encode(false);
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        return client;
    }

    // Declared before the server and so destroyed after it, which keeps the capture in place while
    // the server shuts down.
    Log::Capture capture;
    HttpServer server;
};

TEST_F(HttpServerTest, RoutesByLongestPrefixAndMethod) {
    struct Case {
        std::string method, path;
        int status;
        std::string body;
    };
    // DELETE on /a/x finds the prefix but no route for its method, hence 405 rather than 404. The
    // fixture registers no /healthz; the layer answers that itself.
    const Case cases[] = {
        {"GET", "/a/x", 200, "get a"},
        {"POST", "/a/x", 200, "post a"},
        {"HEAD", "/a/x", 200, ""},  // GET's route, headers only
        {"GET", "/a/b/c", 200, "any ab GET"},
        {"DELETE", "/a/b/c", 200, "any ab DELETE"},
        {"DELETE", "/a/x", 405, "method not allowed\n"},
        {"GET", "/nowhere", 404, "not found\n"},
        {"GET", "/healthz", 200, "ok\n"},
    };
    auto client = Client();
    for (const auto& c : cases) {
        // A hand-built request lets one loop send whatever method a row names.
        httplib::Request req;
        req.method = c.method;
        req.path = c.path;
        auto res = client.send(req);
        ASSERT_TRUE(res) << c.method << " " << c.path;
        EXPECT_EQ(res->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(res->body, c.body) << c.method << " " << c.path;
    }
}

TEST_F(HttpServerTest, DecodesQueryAndFormKeepingOrderAndRepeats) {
    auto client = Client();
    auto get = client.Get("/echo?x=1&b=two%20words+plus&x=%E2%9C%93&flag");
    ASSERT_TRUE(get);
    // Both %20 and + turn into spaces, and a flag without "=" is kept with an empty value. Of the
    // two x values, Query returns the first.
    EXPECT_EQ(get->body, "q:x=1|b=two words plus|x=\u2713|flag=;f:;x2=1;path:/echo;from:127.0.0.1");
    EXPECT_EQ(get->get_header_value("Content-Type"), "application/json; charset=utf-8");

    auto post = client.Post("/echo?x=q", "c=3&d=%26amp&c=4", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    // The query and the form stay separate, so x counts once. The body is split before it is
    // decoded: %26 yields a literal & inside d instead of starting a new field.
    EXPECT_EQ(post->body, "q:x=q;f:c=3|d=&amp|c=4;x1=q;path:/echo;from:127.0.0.1");
}

TEST_F(HttpServerTest, AThrowingHandlerAnswers500AndTheServerStaysUp) {
    auto client = Client();
    auto boom = client.Get("/boom");
    ASSERT_TRUE(boom);
    EXPECT_EQ(boom->status, 500);
    EXPECT_EQ(boom->body.find("exploded"), std::string::npos);  // the reason is for the log only
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "exploded"));
    // A second request shows that the exception ended only the one that caused it.
    auto after = client.Get("/a/x");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->body, "get a");
}

TEST_F(HttpServerTest, TheRequestLogHoldsNoSecrets) {
    auto client = Client();
    // The same marker word sits in the headers, the query and the body, so one search of the log
    // covers them all.
    const httplib::Headers headers = {{"X-Ticket", "SECRET-ticket"},
                                      {"Authorization", "Bearer SECRET-auth"},
                                      {"Cookie", "session=SECRET-cookie"}};
    auto res = client.Post("/echo?code=SECRET-code&ticket=SECRET-query", headers, "password=SECRET-body",
                           "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    server.Stop();
    // The path is logged without its query, which carried two of the marked values.
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "127.0.0.1 POST /echo 200 "));
    for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find("SECRET"), std::string::npos) << line.text;
}

// Behind a load balancer every peer is the balancer: the client's address comes from its
// X-Real-IP header, but only when the peer is a balancer the server was told to trust.
TEST(HttpServerProxy, TakesTheClientAddressOnlyFromATrustedBalancer) {
    struct Case {
        std::string name;
        std::vector<std::string> trusted;
        std::optional<std::string> realIp;
        std::string from;
    };
    // A mapped IPv6 spelling must match the plain IPv4 peer. A header holding a list is not an
    // address, so the peer's own address is used, as when the header is missing.
    const Case cases[] = {
        {"nobody trusted: header ignored", {}, "203.0.113.9", "127.0.0.1"},
        {"peer trusted", {"127.0.0.1"}, "203.0.113.9", "203.0.113.9"},
        {"peer trusted in its mapped IPv6 spelling", {"::ffff:127.0.0.1"}, "2001:db8::1", "2001:db8::1"},
        {"another balancer trusted", {"10.0.0.1"}, "203.0.113.9", "127.0.0.1"},
        {"trusted, no header", {"127.0.0.1"}, std::nullopt, "127.0.0.1"},
        {"trusted, header no address", {"127.0.0.1"}, "203.0.113.9, 10.1.1.1", "127.0.0.1"},
    };
    Log::Capture capture;
    for (const auto& c : cases) {
        // A new server for each row, since the trusted list differs and is set before the start.
        HttpServer server;
        ASSERT_TRUE(server.TrustProxies(c.trusted)) << c.name;
        server.Route("GET", "/from", [](const HttpRequest& r) { return HttpResponse::Text(200, r.clientAddress); });
        ASSERT_TRUE(server.Start("127.0.0.1", 0)) << c.name;
        httplib::Client client("127.0.0.1", server.port());
        httplib::Headers headers;
        // Without a value the header is left out altogether, which is a different case from
        // sending a malformed one.
        if (c.realIp) headers.emplace("X-Real-IP", *c.realIp);
        auto res = client.Get("/from", headers);
        ASSERT_TRUE(res) << c.name;
        EXPECT_EQ(res->body, c.from) << c.name;
        server.Stop();
        EXPECT_TRUE(capture.Contains(LogLevel::Info, c.from + " GET /from 200 ")) << c.name << ": the log names the client";
    }
    HttpServer server;
    // One name among the entries makes the call fail, even though the other entry is a valid
    // address.
    EXPECT_FALSE(server.TrustProxies({"127.0.0.1", "balancer.local"})) << "only IP literals are trusted";
}

TEST(HttpServerSetup, RefusesAPortInUse) {
    Log::Capture capture;
    HttpServer first;
    ASSERT_TRUE(first.Start("127.0.0.1", 0));
    HttpServer second;
    // The first server is still listening on the port it was given, so binding it again must fail
    // with false and a logged error, not an exception.
    EXPECT_FALSE(second.Start("127.0.0.1", first.port()));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[Server] Cannot"));
}

}  // namespace
}  // namespace Tessary::Server
