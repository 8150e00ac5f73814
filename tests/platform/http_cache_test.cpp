/*
 * These tests run the HTTP cache both directly, through Store, Load, Delete and upkeep, and
 * through CachedRequest against a local test server. Requests progress while the test steps the
 * engine, so a test sends, pumps frames until the request is done, and then looks at the result
 * and at the entry file on disk. The server handlers count their calls in shared atomics, which is
 * how a test tells an answer from the network apart from one out of the cache. Several tests stop
 * the server after a first download to prove that later answers come from the stored entry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/device/application.h"
#include "platform/net/http_cache.h"
#include "platform/net/cached_request.h"
#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "platform/base/sha256.h"
#include "support/engine_fixture.h"
#include "support/http_test_server.h"
#include "support/temp_folder.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Testing::HttpTestServer;

// Alternates one engine step with a 1 ms sleep, so frame-driven work and background threads both
// get time. The limit is measured on the steady clock, which wall clock changes do not move.
// IsDone is asked once more at the end, so a request that finishes in the very last step still
// counts as done, and a timeout shows up as false instead of a hang.
bool StepUntilDone(const CachedRequest& request, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone() && std::chrono::steady_clock::now() < end) {
        Engine::Step(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    return request.IsDone();
}

// Binary mode keeps CR and LF as they are on platforms that translate line ends, which matters
// because the tests compare exact bytes.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How the level download reads a words file back from an entry: split at LF, drop everything
// before the first blank piece, join the rest without a separator.
std::string ReadBackAsWordsFile(const std::string& file) {
    // A piece is blank when it is empty or holds just spaces, tabs or CR. For "HTTP/1.1 200\nA:
    // b\n\n1***x\r\n" the pieces are "HTTP/1.1 200", "A: b", "", "1***x\r" and "", so the result
    // is "1***x\r": the header goes, the LFs go, the CR stays. Text without a blank piece gives an
    // empty result.
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (true) {
        const size_t end = file.find('\n', pos);
        pieces.push_back(file.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    size_t first = 0;
    while (first < pieces.size() && pieces[first].find_first_not_of(" \t\r") != std::string::npos) ++first;
    std::string out;
    for (size_t i = first; i < pieces.size(); ++i) out += pieces[i];
    return out;
}

using Testing::TempFolder;

// The body has a blank line of its own ("\r\n\r\n") and non-ASCII bytes. Since CR stands between
// its LFs, it contains no "\n\n", so the first "\n\n" in an entry file is the end of the header
// block and not a part of this text.
const std::string kWords = "1***\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\r\n\r\n2***word two\r\n";

// Shares one cache in a temporary folder and one server whose routes each show a different caching
// rule: revalidation by ETag, freshness by age, no storing, and an error status. Tests compare
// hits and revalidated with the number of requests they expect to have reached the server.
class HttpCacheTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        server->Get("/arpic/21.png", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // A request that carries the stored ETag gets a 304 without a body, so the client has
            // to supply the text from its own entry. Such a request raises both counters; a plain
            // download raises hits alone.
            if (req.get_header_value("If-None-Match") == "\"v1\"") {
                ++revalidated;
                res.status = 304;
                res.set_header("ETag", "\"v1\"");
                return;
            }
            res.set_header("ETag", "\"v1\"");
            // no-cache allows the response to be stored but demands a check with the server before
            // each reuse, which leads a second request into the 304 branch above.
            res.set_header("Cache-Control", "no-cache");
            res.set_header("Set-Cookie", "session=secret");
            res.set_content(kWords, "text/plain");
        });
        server->Get("/fresh.json", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            // Fresh for 600 seconds, far longer than a test runs, so a second request can be
            // answered without contacting the server.
            res.set_header("Cache-Control", "max-age=600");
            res.set_content("{\"LevelCount\":600}", "application/json");
        });
        server->Get("/private", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            res.set_content("do not keep", "text/plain");
        });
        server->Get("/gone.png", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        // Routes are registered before the server starts, so no request can arrive ahead of its
        // handler.
        server.Start();
    }

    CachedRequest Request(const std::string& path) { return CachedRequest(server.Url(path), cache); }

    // The declaration order matters: cache takes its path from temp, so temp must be constructed
    // first. Members are destroyed in reverse, so server goes first, while the counters its
    // handlers write to still exist.
    TempFolder temp{"cache"};
    HttpCache cache{temp.path() / HttpCache::kFolderName};
    std::atomic<int> hits{0}, revalidated{0};
    HttpTestServer server;
};

TEST_F(HttpCacheTest, EntryIsAHeaderBlockABlankLineAndTheBodyUnderAHashedName) {
    // Header values from a server must not end the block early or smuggle lines in.
    HttpCacheEntry entry{"https://host/arpic/57.png?x=1", 200, {{"Content-Type", "text/plain\r\n\r\nevil"}}, 0, kWords};
    // The stored Content-Type value contains a full CR LF CR LF sequence, and further down it
    // reads back as "text/plainevil": the line breaks are dropped and the rest is kept, so the
    // value remains one header line.
    ASSERT_TRUE(cache.Store(entry));

    const fs::path file = cache.EntryPath(entry.url);
    EXPECT_EQ(file.filename().string(), Sha256::Hex(entry.url));
    EXPECT_EQ(file.parent_path(), cache.folder());
    ASSERT_TRUE(fs::is_regular_file(file));
    // The folder must hold the entry and nothing else, so a successful Store leaves no temporary
    // file next to it.
    for (const auto& item : fs::directory_iterator(cache.folder()))
        EXPECT_EQ(item.path(), file) << "left behind: " << item.path();

    const std::string text = ReadAll(file);
    EXPECT_TRUE(text.starts_with("HTTP/1.1 200\n"));
    // The search finds the first "\n\n", and adding 2 skips both LFs, so the comparison starts at
    // the first body byte.
    EXPECT_EQ(text.substr(text.find("\n\n") + 2), kWords);
    std::string withoutLf = kWords;
    std::erase(withoutLf, '\n');
    // Reading the entry with the words file rule gives the body minus its LFs. The blank line
    // inside the body does no harm, because the header's blank line comes first and everything
    // after it is kept.
    EXPECT_EQ(ReadBackAsWordsFile(text), withoutLf);

    auto loaded = cache.Load(entry.url);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->body, kWords);
    EXPECT_EQ(loaded->status, 200);
    // The header was stored as "Content-Type" and is asked for in lower case, so the lookup must
    // ignore case.
    EXPECT_EQ(loaded->Header("content-type"), "text/plainevil");
    // The entry went in with 0 as its time, so a value above 0 shows that the cache fills in the
    // time itself.
    EXPECT_GT(loaded->storedAt, 0);
    EXPECT_TRUE(cache.Delete(entry.url));
    EXPECT_FALSE(cache.Contains(entry.url));
    // Delete reports whether it removed something; with the entry already gone the second call
    // returns false.
    EXPECT_FALSE(cache.Delete(entry.url));
}

TEST_F(HttpCacheTest, DamagedEntriesAreRemovedNotServed) {
    const std::string url = "https://host/arpic/30.jpg";
    // The body is 100 bytes, so the "cut short" case below leaves a complete header block and 90
    // body bytes. Recognising that damage takes a check of the body, not just of the header.
    ASSERT_TRUE(cache.Store({url, 200, {}, 0, std::string(100, 'j')}));
    const fs::path file = cache.EntryPath(url);
    const std::string whole = ReadAll(file);
    struct Case {
        const char* what;
        std::string content;
    };
    const Case cases[] = {
        {"cut short", whole.substr(0, whole.size() - 10)},
        {"no blank line", "HTTP/1.1 200\nX-Cache-Url: " + url + "\n"},
        {"foreign text", "hello\n\nworld"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        // The stream is a temporary, closed at the end of this statement, so the whole content is
        // on disk before Load opens the file. trunc discards what the previous case left.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
        // A new capture for each case, so a warning logged for an earlier case cannot satisfy the
        // check for this one.
        Log::Capture capture;
        EXPECT_FALSE(cache.Load(url)) << c.what;
        EXPECT_FALSE(fs::exists(file)) << c.what;
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "[HttpCache] Removing damaged entry")) << c.what;
    }
}

TEST_F(HttpCacheTest, DownloadIsStoredAndServedBackCacheOnly) {
    auto first = Request("/arpic/21.png");
    ASSERT_TRUE(first.Send());
    ASSERT_TRUE(StepUntilDone(first));
    ASSERT_TRUE(first.IsSuccess()) << first.Error();
    EXPECT_FALSE(first.IsFromCache());
    EXPECT_EQ(first.Text(), kWords);
    ASSERT_TRUE(fs::exists(first.CacheEntryPath()));
    EXPECT_EQ(ReadAll(first.CacheEntryPath()).find("secret"), std::string::npos) << "cookies stay off the disk";

    server.Stop();
    auto cached = Request("/arpic/21.png");
    // With the server stopped, CacheOnly has to answer from the entry that the first request
    // wrote.
    cached.SetCacheMode(CachedRequest::CacheMode::CacheOnly);
    bool calledInSend = false, called = false;
    cached.SetOnComplete([&](CachedRequest&) { called = true; });
    ASSERT_TRUE(cached.Send());
    // Samples the flag between Send and the first engine step. The answer is already on disk, yet
    // the callback must not run inside Send; callers can finish their own setup after Send before
    // it fires.
    calledInSend = called;
    ASSERT_TRUE(StepUntilDone(cached));
    EXPECT_FALSE(calledInSend);
    EXPECT_TRUE(called);
    EXPECT_TRUE(cached.IsSuccess());
    EXPECT_TRUE(cached.IsFromCache());
    EXPECT_EQ(cached.Text(), kWords);

    // With the entry removed, the same cache-only request has nothing to serve. It still
    // completes, but without a response and with NetworkError, the same result as an unreachable
    // server gives.
    ASSERT_TRUE(cached.DeleteCacheEntry());
    auto miss = Request("/arpic/21.png");
    miss.SetCacheMode(CachedRequest::CacheMode::CacheOnly);
    ASSERT_TRUE(miss.Send());
    ASSERT_TRUE(StepUntilDone(miss));
    EXPECT_FALSE(miss.HasResponse());
    EXPECT_EQ(miss.Result(), WebResult::NetworkError);
    // A single download reached the server in the whole test.
    EXPECT_EQ(hits, 1);
}

TEST_F(HttpCacheTest, BodyKeptOnlyOnDiskIsReadFromTheEntry) {
    auto request = Request("/arpic/21.png");
    // The body goes to the entry file and is not kept in the request. Text() is therefore empty
    // after a success, and callers have to read CacheEntryPath() instead.
    request.SetKeepBodyInMemory(false);
    ASSERT_TRUE(request.Send());
    ASSERT_TRUE(StepUntilDone(request));
    ASSERT_TRUE(request.IsSuccess());
    EXPECT_TRUE(request.Text().empty());
    // True although this download has just come from the server: once the body lives only on disk,
    // the request counts as served from the entry.
    EXPECT_TRUE(request.IsFromCache());
    std::string withoutLf = kWords;
    std::erase(withoutLf, '\n');
    EXPECT_EQ(ReadBackAsWordsFile(ReadAll(request.CacheEntryPath())), withoutLf);
}

TEST_F(HttpCacheTest, StoredEntriesAreRevalidatedOrServedWhileFresh) {
    for (auto* path : {"/arpic/21.png", "/fresh.json"}) {
        auto request = Request(path);
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(StepUntilDone(request));
    }
    // Both entries are now stored after one hit each. An assertion that stops the test here keeps
    // the counts further down meaningful.
    ASSERT_EQ(hits, 2);

    auto again = Request("/arpic/21.png");  // no-cache: asks, gets 304
    auto fresh = Request("/fresh.json");    // max-age: no request at all
    ASSERT_TRUE(again.Send());
    ASSERT_TRUE(fresh.Send());
    ASSERT_TRUE(StepUntilDone(again));
    ASSERT_TRUE(StepUntilDone(fresh));
    EXPECT_EQ(revalidated, 1);
    // Two first downloads plus one revalidation make 3; the fresh entry added none.
    EXPECT_EQ(hits, 3);
    EXPECT_TRUE(again.IsFromCache());
    // The server answered 304, but the caller sees the stored status and body, so code that uses a
    // request needs no special case for revalidation.
    EXPECT_EQ(again.StatusCode(), 200);
    EXPECT_EQ(again.Text(), kWords);
    EXPECT_TRUE(fresh.IsFromCache());
    EXPECT_EQ(fresh.Text(), "{\"LevelCount\":600}");
}

TEST_F(HttpCacheTest, OfflineServesTheStoredCopyButNothingElse) {
    auto first = Request("/arpic/21.png");
    ASSERT_TRUE(first.Send());
    ASSERT_TRUE(StepUntilDone(first));
    for (auto* path : {"/private", "/gone.png"}) {
        auto request = Request(path);
        ASSERT_TRUE(request.Send());
        ASSERT_TRUE(StepUntilDone(request));
        // Both answers do reach the caller. What differs is storage: neither a no-store response
        // nor a 404 leaves an entry behind.
        EXPECT_TRUE(request.HasResponse()) << path;
        EXPECT_FALSE(cache.Contains(server.Url(path))) << path;
    }
    const std::string url = server.Url("/arpic/21.png"), other = server.Url("/arpic/22.png");
    server.Stop();

    Log::Capture capture;
    // Both use the default cache mode and now face a stopped server. The first has a no-cache
    // entry that cannot be revalidated and falls back to it with a warning; the second has no
    // entry and fails.
    CachedRequest offline(url, cache), never(other, cache);
    ASSERT_TRUE(offline.Send());
    ASSERT_TRUE(never.Send());
    ASSERT_TRUE(StepUntilDone(offline));
    ASSERT_TRUE(StepUntilDone(never));
    EXPECT_TRUE(offline.IsSuccess());
    EXPECT_TRUE(offline.IsFromCache());
    EXPECT_EQ(offline.Text(), kWords);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "serving the cached copy"));
    EXPECT_FALSE(never.HasResponse());
    EXPECT_EQ(never.Result(), WebResult::NetworkError);
}

TEST_F(HttpCacheTest, PictureDecodesFromTheEntryWhenNotInMemory) {
    PictureDecoder::Install([](std::span<const std::uint8_t> bytes, PixelBuffer& out) {
        if (bytes.size() != 4) return false;
        out.width = out.height = 1;
        out.rgba.assign(bytes.begin(), bytes.end());
        return true;
    });
    // The entries are planted directly and the requests are cache-only, so nothing has to listen
    // at these addresses.
    ASSERT_TRUE(cache.Store({"http://127.0.0.1:1/p.jpg", 200, {}, 0, "RGBA"}));
    ASSERT_TRUE(cache.Store({"http://127.0.0.1:1/bad.jpg", 200, {}, 0, "not a picture"}));
    CachedRequest good("http://127.0.0.1:1/p.jpg", cache), bad("http://127.0.0.1:1/bad.jpg", cache);
    for (CachedRequest* r : {&good, &bad}) {
        r->SetCacheMode(CachedRequest::CacheMode::CacheOnly);
        // The good request drops its body from memory, so Picture() has to fetch the bytes from
        // the entry file. The bad one keeps its body and shows that a failed decode yields no
        // picture although the request itself found its entry.
        r->SetKeepBodyInMemory(r == &good ? false : true);
        ASSERT_TRUE(r->Send());
        ASSERT_TRUE(StepUntilDone(*r));
    }
    ASSERT_TRUE(good.Picture());
    EXPECT_EQ(good.Picture()->rgba, (std::vector<std::uint8_t>{'R', 'G', 'B', 'A'}));
    EXPECT_TRUE(bad.IsFromCache());
    EXPECT_FALSE(bad.Picture());
    // Install is static, so the decoder would otherwise stay in place for tests that run later in
    // the same process.
    PictureDecoder::Install(nullptr);
}

TEST_F(HttpCacheTest, DroppingARequestInFlightCancelsIt) {
    // Planted as fresh, so one of the two requests below completes from the cache and the other
    // needs the network; both kinds of completion are covered. called is declared outside the
    // inner block because the callbacks refer to it and could run after the requests are gone.
    ASSERT_TRUE(cache.Store({server.Url("/fresh.json"), 200, {{"Cache-Control", "max-age=600"}}, 0, "x"}));
    bool called = false;
    {
        auto fromCache = Request("/fresh.json");
        auto fromNetwork = Request("/arpic/21.png");
        fromCache.SetOnComplete([&](CachedRequest&) { called = true; });
        fromNetwork.SetOnComplete([&](CachedRequest&) { called = true; });
        ASSERT_TRUE(fromCache.Send());
        ASSERT_TRUE(fromNetwork.Send());
    }
    // The first frames would deliver a cached answer, the pause gives the server time to reply,
    // and the last frames would deliver that reply. A callback that survived the destruction of
    // its request would show up in one of them.
    Engine::StepFrames(5);
    std::this_thread::sleep_for(50ms);
    Engine::StepFrames(5);
    EXPECT_FALSE(called);
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

// Upkeep is tested without a server: entries are planted with chosen sizes and ages, and all ages
// are measured from the single time in now.
class HttpCacheUpkeepTest : public Testing::EngineTest {
protected:
    void Put(const std::string& url, size_t bytes, std::chrono::hours age) {
        ASSERT_TRUE(cache.Store({url, 200, {}, 0, std::string(bytes, 'b')}));
        // Backdates the file itself, since upkeep takes an entry's age from the last write time
        // and not from anything in its header.
        fs::last_write_time(cache.EntryPath(url), now - age);
    }
    // Size on disk, header block included, so it is larger than the body size given to Put.
    std::uintmax_t Size(const std::string& url) { return fs::file_size(cache.EntryPath(url)); }

    TempFolder temp{"cache"};
    HttpCache cache{temp.path() / "http_cache"};
    fs::file_time_type now = fs::file_time_type::clock::now();
};

TEST_F(HttpCacheUpkeepTest, RemovesOldEntriesThenOldestFirstDownToTheBound) {
    Put("old", 100, 72h);
    Put("a", 1000, 30h);
    Put("b", 1000, 20h);
    Put("c", 1000, 10h);
    Put("d", 1000, 1h);
    // Not ours: left alone whatever their age.
    std::ofstream(cache.folder() / "notes.txt") << "keep";
    // At 100 h this file is past the 48 h limit, yet it is neither removed nor counted:
    // removedByAge stays 1, and bytesLeft covers the entries alone.
    fs::last_write_time(cache.folder() / "notes.txt", now - 100h);
    // A temporary file of a write that died long ago is swept; a recent one is being written.
    const fs::path deadTemp = cache.folder() / (Sha256::Hex("x") + ".tmp123-0-1");
    const fs::path liveTemp = cache.folder() / (Sha256::Hex("y") + ".tmp123-0-2");
    std::ofstream(deadTemp) << "half";
    std::ofstream(liveTemp) << "half";
    // 5 h is well under the 48 h limit for entries, so temporary files go by a shorter limit of
    // their own. Their removal is not counted in removedByAge either.
    fs::last_write_time(deadTemp, now - 5h);

    // Exactly the size of the two newest entries. "old" goes by age at 72 h; then "a" (30 h) and
    // "b" (20 h) go by size, oldest first. The total then equals the bound, which is allowed, so
    // "c" stays.
    const std::uintmax_t bound = Size("c") + Size("d");
    const auto report = cache.RunUpkeep(48h, bound, now);
    EXPECT_EQ(report.removedByAge, 1);
    EXPECT_EQ(report.removedBySize, 2);
    EXPECT_EQ(report.bytesLeft, bound);
    for (auto* gone : {"old", "a", "b"}) EXPECT_FALSE(cache.Contains(gone)) << gone;
    for (auto* kept : {"c", "d"}) EXPECT_TRUE(cache.Contains(kept)) << kept;
    EXPECT_TRUE(fs::exists(cache.folder() / "notes.txt"));
    EXPECT_FALSE(fs::exists(deadTemp));
    EXPECT_TRUE(fs::exists(liveTemp));
}

TEST_F(HttpCacheUpkeepTest, RunsInTheBackgroundWhileFramesGoOn) {
    // Odd numbers are 72 h old and even ones 1 h, so exactly 100 of the 200 entries are past the
    // 48 h limit.
    for (int i = 0; i < 200; ++i) Put("level" + std::to_string(i), 512, std::chrono::hours(i % 2 ? 72 : 1));
    Log::Capture capture;
    // The size bound is far above what 100 entries of about half a kilobyte each take, so
    // removedBySize stays 0 and age alone decides.
    cache.StartUpkeep(48h, 31457280);
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Frames keep running while the work goes on elsewhere; the deadline turns a stuck upkeep into
    // a failed assertion instead of an endless loop.
    while (HttpCache::IsUpkeepRunning() && std::chrono::steady_clock::now() < end) {
        Engine::Step(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(HttpCache::IsUpkeepRunning());
    auto report = HttpCache::LastUpkeep();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->removedByAge, 100);
    EXPECT_EQ(report->removedBySize, 0);
    EXPECT_TRUE(cache.Contains("level0"));
    EXPECT_FALSE(cache.Contains("level1"));
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "[HttpCache] Upkeep removed 100 old"));
}

TEST(HttpCacheDefault, FollowsThePersistentDataFolder) {
    TempFolder temp{"cache"};
    // The data path is set before Default() is asked, because the default cache takes its folder
    // from it.
    ASSERT_TRUE(Application::SetPersistentDataPath(temp.path()));
    EXPECT_EQ(HttpCache::Default().folder(), temp.path() / "http_cache");
}

}  // namespace
}  // namespace Tessary
