/*
 * Runs a real server over a temporary content folder and checks, through HTTP requests on
 * loopback, what it serves, refuses, revalidates and logs. The fixture builds the folder tree,
 * starts the app on a second thread and waits until it is running; tests then fetch paths and
 * compare status, headers and body. Teardown stops the server before the tree is deleted. A last
 * test, without the fixture, checks that setup fails when the folder is missing.
 */
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "content_host.h"
#include "platform/log.h"
#include "server_app.h"

namespace Tessary::Server {
namespace {

namespace fs = std::filesystem;

// A content folder beside a secret it must never serve:
//   <tmp>/secret.txt
//   <tmp>/outside/
//   <tmp>/content/arorvalen.json, arpic/21.png (text), arpic/21.jpg, arpic/22.png (a real PNG)
//   <tmp>/content/arpic/leak.txt -> ../../secret.txt, content/out -> ../outside, arpic/inner.png -> 21.png
class ContentHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random numbers in the name keep test runs that share the temp folder out of each
        // other's files.
        base = fs::temp_directory_path() / ("glyphfall-content-" + std::to_string(rd()) + std::to_string(rd()));
        content = base / "content";
        fs::create_directories(content / "arpic");
        fs::create_directories(base / "outside");
        Write(base / "secret.txt", "secret");
        Write(base / "outside" / "1.png", "outside");
        Write(content / "arorvalen.json", "{\"LevelCount\":600}");
        Write(content / "arpic" / "21.png", "1***word\r\n");
        Write(content / "arpic" / "21.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body");
        Write(content / "arpic" / "22.png", std::string("\x89PNG\r\n\x1a\n", 8) + "png body");
        // A relative link target is resolved from the folder holding the link, so from
        // content/arpic two steps up reach base/secret.txt. The folder link below sits one level
        // higher and needs a single step.
        fs::create_symlink("../../secret.txt", content / "arpic" / "leak.txt");
        fs::create_directory_symlink("../outside", content / "out");
        fs::create_symlink("21.png", content / "arpic" / "inner.png");

        ServerOptions options;
        // Port 0 lets the system pick a free port, so parallel runs don't collide; Get asks
        // app.port() for the real one.
        options.port = 0;
        options.content = content;
        // A failed ASSERT leaves SetUp before the thread starts. TearDown still runs then, and
        // StopServer copes because the thread isn't joinable.
        ASSERT_TRUE(app.Setup(options));
        thread = std::thread([this] { app.Run(); });
        while (!app.IsRunning()) std::this_thread::yield();
    }
    void TearDown() override {
        StopServer();
        std::error_code ec;
        // The error_code overload doesn't throw on a failed delete, and remove_all removes
        // symlinks themselves without following them.
        fs::remove_all(base, ec);
    }
    void StopServer() {
        // Makes a second call harmless: a test may stop the server early, and TearDown calls this
        // again after the join.
        if (!thread.joinable()) return;
        app.Stop();
        thread.join();
    }
    // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before the next request. An existing file is
    // truncated and rewritten, not replaced by a new one.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

    httplib::Result Get(const std::string& path, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", app.port());
        client.set_url_encode(false);  // the path goes out exactly as written
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        return client.Get(path.c_str(), headers);
    }

    fs::path base, content;
    ServerApp app;
    std::thread thread;
    // Exists before SetUp runs, so it is in place when the app is set up. Declared last, it is
    // destroyed first, by which time TearDown has joined the server thread.
    Log::Capture capture;
};

TEST_F(ContentHostTest, ServesTheFolderWithTypesFromTheBytes) {
    struct Case {
        std::string path;
        std::string type;
        std::string body;
    };
    const Case cases[] = {
        {"/arorvalen.json", "application/json", "{\"LevelCount\":600}"},
        {"/arpic/21.png", "text/plain; charset=utf-8", "1***word\r\n"},  // a words file, despite the name
        {"/arpic/21.jpg", "image/jpeg", std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body"},
        {"/arpic/22.png", "image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "png body"},
        {"/arpic/inner.png", "text/plain; charset=utf-8", "1***word\r\n"},  // a link that stays inside
        {"/arpic/./21.png", "text/plain; charset=utf-8", "1***word\r\n"},
    };
    for (const auto& c : cases) {
        auto res = Get(c.path);
        // An empty Result means no HTTP answer came at all, so it must be ruled out before res is
        // dereferenced.
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.path;
        EXPECT_EQ(res->body, c.body) << c.path;
    }
}

TEST_F(ContentHostTest, NothingOutsideTheFolderIsReachable) {
    struct Case {
        std::string path;
        int status;
    };
    // Paths that lead out of the folder expect 403, while missing files and folders expect 404.
    // The escapes hide the same climb: "%2E%2E%2F" decodes to "../" and "%5c" to a backslash.
    // "//etc/passwd" is still absolute after one slash is removed. The two link cases contain no
    // "..", so checking the path's text alone would not catch them.
    const Case cases[] = {
        {"/../secret.txt", 403},
        {"/arpic/../../secret.txt", 403},
        {"/arpic/%2e%2e/%2e%2e/secret.txt", 403},
        {"/arpic/%2E%2E%2F%2E%2E%2Fsecret.txt", 403},
        {"/arpic/..%5c..%5csecret.txt", 403},
        {"//etc/passwd", 403},
        {"/arpic/leak.txt", 403},  // symlink to a file outside
        {"/out/1.png", 403},       // symlinked folder outside
        {"/arpic/%00.png", 403},
        {"/arpic/99.png", 404},
        {"/arpic/", 404},
        {"/", 404},
    };
    for (const auto& c : cases) {
        auto res = Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        // The word is also part of several requested names, so an error page that echoed the path
        // would fail here as well.
        EXPECT_EQ(res->body.find("secret"), std::string::npos) << c.path;
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << c.path;
    }
}

TEST_F(ContentHostTest, AnswersRevalidationWithNotModified) {
    auto first = Get("/arpic/21.png");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    EXPECT_FALSE(first->get_header_value("Last-Modified").empty());

    // The tag goes back exactly as received, quotes included, since they are part of an ETag's
    // syntax.
    auto same = Get("/arpic/21.png", {{"If-None-Match", etag}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 304);
    EXPECT_TRUE(same->body.empty());

    auto other = Get("/arpic/21.png", {{"If-None-Match", "\"stale\""}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
}

// What is kept of a file (its bytes, type and ETag) must follow the file when it changes.
TEST_F(ContentHostTest, AFileChangedOrReplacedIsServedAsItIsNow) {
    // This first request gives the server a chance to keep the old bytes, type and tag, which the
    // later steps must not get back.
    auto first = Get("/arpic/21.png");
    ASSERT_TRUE(first);
    const std::string etag = first->get_header_value("ETag");

    Write(content / "arpic" / "21.png", "2***longer words\r\n");  // rewritten in place
    // Sending the old tag makes a stale copy visible: it would match and give 304 instead of the
    // new body.
    auto rewritten = Get("/arpic/21.png", {{"If-None-Match", etag}});
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->status, 200);
    EXPECT_EQ(rewritten->body, "2***longer words\r\n");
    EXPECT_NE(rewritten->get_header_value("ETag"), etag);

    // Replaced by another file of the same size: now a picture.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "0123456789";
    Write(content / "arpic" / "next.tmp", png);
    // The old and new contents are both 18 bytes (16 characters plus "\r\n", then 8 signature
    // bytes plus 10 digits), so a size comparison can't notice the swap. The rename puts a
    // different file under the name in one step, with no half-written state.
    fs::rename(content / "arpic" / "next.tmp", content / "arpic" / "21.png");
    auto replaced = Get("/arpic/21.png");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->body, png);
    EXPECT_EQ(replaced->get_header_value("Content-Type"), "image/png");

    // A larger file goes out from its descriptor, whole.
    std::string big(300 * 1024, 'w');
    // 307200 bytes of 'w' carry no picture signature, so text is expected despite the .png name.
    Write(content / "arpic" / "big.png", big);
    auto large = Get("/arpic/big.png");
    ASSERT_TRUE(large);
    EXPECT_EQ(large->status, 200);
    EXPECT_EQ(large->body, big);
    EXPECT_EQ(large->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

// A named pipe or a folder is no file to serve, and a pipe must not hold a worker waiting.
TEST_F(ContentHostTest, OnlyRegularFilesAreServed) {
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A worker stuck that way would run into the client's 5 second read timeout, and the ASSERT on
    // the result would fail.
    ASSERT_EQ(mkfifo((content / "arpic" / "pipe.png").c_str(), 0600), 0);
    for (const char* path : {"/arpic/pipe.png", "/arpic", "/arpic/21.png/x"}) {
        auto res = Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
    }
}

TEST_F(ContentHostTest, HeadAnswersWithTheHeadersOfGet) {
    httplib::Client client("127.0.0.1", app.port());
    auto head = client.Head("/arorvalen.json");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The JSON text is 18 bytes long; HEAD must announce that length although its own body is
    // empty.
    EXPECT_EQ(head->get_header_value("Content-Length"), "18");
    EXPECT_EQ(head->get_header_value("Content-Type"), "application/json");
    EXPECT_FALSE(head->get_header_value("ETag").empty());
    EXPECT_TRUE(head->body.empty());
}

TEST_F(ContentHostTest, LogsOneLinePerRequest) {
    Get("/arorvalen.json");
    // "%0A" decodes to a newline, which could split the log entry in two. The log must show it as
    // the four characters \x0A instead.
    Get("/arpic/%0Aforged.png");
    StopServer();  // the log line is written after the answer; wait for the server to finish
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "127.0.0.1 GET /arorvalen.json 200 18"));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "GET /arpic/\\x0Aforged.png 404"));
    for (const auto& line : capture.Lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
}

// A plain TEST, because the fixture would start a working server first. Setup has to report
// failure by returning false and log an error, and Run is never called.
TEST(ContentHostSetup, RefusesAMissingFolder) {
    Log::Capture capture;
    ServerApp app;
    ServerOptions options;
    options.port = 0;
    options.content = "/nonexistent/glyphfall/content";
    EXPECT_FALSE(app.Setup(options));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[ContentHost] Content folder"));
}

}  // namespace
}  // namespace Tessary::Server
