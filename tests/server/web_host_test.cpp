/*
 * Starts ServerApp inside the test process and checks how it serves a web build under /play/:
 * content types, caching, isolation headers, compressed twins, refusals and revalidation. The
 * fixture writes a small site into a temporary folder, runs the app on a second thread and waits
 * until it is running before a test sends anything. Teardown goes the other way: stop, join, then
 * delete the files. The last two tests call WebHost directly and need no server.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/log.h"
#include "server_app.h"
#include "web_host.h"

namespace Tessary::Server {
namespace {

namespace fs = std::filesystem;

// A web build beside the content folder and a secret:
//   <tmp>/secret.txt, <tmp>/content/arorvalen.json
//   <tmp>/site/index.html (+ .br, .gz), sw.js, glyphfall.0123456789ab.wasm (+ .br), glyphfall.0123456789ab.js (+ .gz)
class WebHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers keep runs at the same time out of each other's folders.
        base = fs::temp_directory_path() / ("glyphfall-web-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(base / "content");
        fs::create_directories(base / "site");
        Write(base / "secret.txt", "secret");
        Write(base / "content" / "arorvalen.json", "{\"LevelCount\":600}");
        Write(base / "site" / "index.html", "<!doctype html>page");
        // The twins are not really compressed. Their lengths differ from the page's 19 bytes (7
        // and 8), which is how a test can tell which file was sent.
        Write(base / "site" / "index.html.br", "BR-PAGE");
        Write(base / "site" / "index.html.gz", "GZ-PAGE!");
        Write(base / "site" / "sw.js", "self.addEventListener('fetch', () => {});");
        // The length 8 has to be given: the module header starts with a zero byte, and without a
        // length the string would end there, empty.
        Write(base / "site" / "glyphfall.0123456789ab.wasm", std::string("\0asm\1\0\0\0", 8) + "module");
        Write(base / "site" / "glyphfall.0123456789ab.wasm.br", "BROTLI");
        Write(base / "site" / "glyphfall.0123456789ab.js", "var Module;");
        Write(base / "site" / "glyphfall.0123456789ab.js.gz", "GZ");

        ServerOptions options;
        // Port 0 lets the system choose a free port; Client asks the app for the real one.
        options.port = 0;
        options.content = base / "content";
        options.web = base / "site";
        // A failure here leaves SetUp before the thread exists, which is why TearDown asks whether
        // it is joinable.
        ASSERT_TRUE(app.Setup(options));
        // Run blocks while serving, so it gets its own thread. The loop after it holds the test
        // back until requests can be answered.
        thread = std::thread([this] { app.Run(); });
        while (!app.IsRunning()) std::this_thread::yield();
    }
    void TearDown() override {
        if (thread.joinable()) {
            // Stop must come before join, or the join would wait for a Run that does not end.
            app.Stop();
            thread.join();
        }
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    static void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", app.port());
        // Sends paths exactly as written. Otherwise the client could escape the percent sign, and
        // "%2e%2e" would not reach the server in the form under test.
        client.set_url_encode(false);
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        return client;
    }

    fs::path base;
    ServerApp app;
    std::thread thread;
    Log::Capture capture;
};

TEST_F(WebHostTest, ServesTheBuildIsolatedWithItsTypesAndCacheLifetimes) {
    struct Case {
        std::string path, type, cache, body;
    };
    // Files with a fixed name must be checked again on each use. A name with a hash changes along
    // with its content, so it may be kept for a year: 365 * 24 * 3600 = 31536000 seconds.
    const Case cases[] = {
        {"/play/", "text/html; charset=utf-8", "no-cache", "<!doctype html>page"},
        {"/play/index.html", "text/html; charset=utf-8", "no-cache", "<!doctype html>page"},
        {"/play/sw.js", "text/javascript; charset=utf-8", "no-cache", "self.addEventListener('fetch', () => {});"},
        {"/play/glyphfall.0123456789ab.wasm", "application/wasm", "public, max-age=31536000, immutable",
         std::string("\0asm\1\0\0\0", 8) + "module"},
        {"/play/glyphfall.0123456789ab.js", "text/javascript; charset=utf-8", "public, max-age=31536000, immutable",
         "var Module;"},
    };
    auto client = Client();
    for (const auto& c : cases) {
        auto res = client.Get(c.path.c_str());
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->get_header_value("Cache-Control"), c.cache) << c.path;
        // Together these two headers make the page cross-origin isolated, which browsers demand
        // before they allow SharedArrayBuffer.
        EXPECT_EQ(res->get_header_value("Cross-Origin-Opener-Policy"), "same-origin") << c.path;
        EXPECT_EQ(res->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp") << c.path;
        // The request sets no Accept-Encoding, so even files that have a twin must arrive plain.
        EXPECT_FALSE(res->has_header("Content-Encoding")) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
    }
    // The content host still answers beside it.
    auto levels = client.Get("/arorvalen.json");
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->body, "{\"LevelCount\":600}");
}

// HEAD: the test client cannot inflate, but the headers and length tell which file was sent.
TEST_F(WebHostTest, SendsThePrecompressedTwinTheClientAccepts) {
    // An empty encoding stands for a missing header, since get_header_value returns an empty
    // string for one.
    struct Case {
        std::string path, accept, encoding;
        std::size_t length;
    };
    // Brotli wins when both are accepted. In "br;q=0, gzip;q=0.5" the zero forbids br although it
    // is named first, so the 8-byte gzip twin is sent. Without a fitting twin the plain file goes
    // out, as with the 14-byte module.
    const Case cases[] = {
        {"/play/", "gzip, deflate, br", "br", 7},
        {"/play/", "gzip", "gzip", 8},
        {"/play/", "br;q=0, gzip;q=0.5", "gzip", 8},
        {"/play/", "identity", "", 19},
        {"/play/", "", "", 19},
        {"/play/glyphfall.0123456789ab.wasm", "gzip, br", "br", 6},
        {"/play/glyphfall.0123456789ab.wasm", "gzip", "", 14},  // no .gz twin
        {"/play/glyphfall.0123456789ab.js", "br", "", 11},
        {"/play/glyphfall.0123456789ab.js", "br, gzip", "gzip", 2},
    };
    auto client = Client();
    for (const auto& c : cases) {
        httplib::Headers headers;
        // No header at all is a case of its own, apart from an explicit "identity".
        if (!c.accept.empty()) headers.emplace("Accept-Encoding", c.accept);
        auto res = client.Head(c.path.c_str(), headers);
        ASSERT_TRUE(res) << c.path << " " << c.accept;
        EXPECT_EQ(res->status, 200) << c.path << " " << c.accept;
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding) << c.path << " " << c.accept;
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(c.length)) << c.path << " " << c.accept;
        // Expected on plain answers too, even where no twin was chosen: a shared cache must not
        // hand a compressed copy to a client that cannot read it.
        EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding") << c.path;
    }
}

TEST_F(WebHostTest, RefusesWhatIsNotPartOfTheBuild) {
    struct Case {
        std::string path;
        int status;
    };
    // Leaving the folder is answered with 403, in plain or escaped form: "..%2f..%2fsecret.txt"
    // decodes to "../../secret.txt". A name that is merely not served gets 404.
    const Case cases[] = {
        {"/play/../secret.txt", 403},
        {"/play/%2e%2e/secret.txt", 403},
        {"/play/..%2f..%2fsecret.txt", 403},
        {"/play/index.html.br", 404},  // twins only stand in for their file
        {"/play/glyphfall.0123456789ab.js.gz", 404},
        {"/play/missing.js", 404},
    };
    auto client = Client();
    for (const auto& c : cases) {
        auto res = client.Get(c.path.c_str());
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        // Checked apart from the status, because an error page could still leak the file's text.
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << c.path;
    }
}

TEST_F(WebHostTest, AnUnchangedFileIsNotSentAgain) {
    auto client = Client();
    auto first = client.Get("/play/sw.js");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    // Sending the ETag back asks whether the file has changed; 304 with an empty body tells the
    // client to use its own copy.
    auto again = client.Get("/play/sw.js", {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
}

// The part before the extension must consist of hex digits in either case. Eight are enough, as in
// "deadbeef", while the seven of "1234567" are not; "0123456789xz" is long enough but ends in
// letters that are not hex.
TEST(WebHost, TellsHashedNames) {
    EXPECT_TRUE(WebHost::IsHashedName("glyphfall.0123456789ab.wasm"));
    EXPECT_TRUE(WebHost::IsHashedName("glyphfall.worker.deadbeef.js"));
    EXPECT_FALSE(WebHost::IsHashedName("glyphfall.deadbeef.worker.js"));  // the hash stands last before the extension
    EXPECT_TRUE(WebHost::IsHashedName("a.DEADBEEF.js"));
    EXPECT_FALSE(WebHost::IsHashedName("index.html"));
    EXPECT_FALSE(WebHost::IsHashedName("sw.js"));
    EXPECT_FALSE(WebHost::IsHashedName("glyphfall.1234567.js"));  // too short
    EXPECT_FALSE(WebHost::IsHashedName("glyphfall.0123456789xz.js"));
}

TEST(WebHost, AFolderWithoutAPageIsRefused) {
    // The folder exists but holds no index.html; the second call below tries a path that does not
    // exist at all.
    const fs::path empty = fs::temp_directory_path() / ("glyphfall-web-empty-" + std::to_string(std::random_device{}()));
    fs::create_directories(empty);
    Log::Capture capture;
    WebHost host;
    EXPECT_FALSE(host.SetFolder(empty));
    EXPECT_FALSE(host.SetFolder(empty / "missing"));
    fs::remove_all(empty);
}

}  // namespace
}  // namespace Tessary::Server
