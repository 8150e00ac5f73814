/*
 * Checks WebRequest against local servers run by the test itself. Send starts a transfer, and
 * stepping the engine brings its result to the main thread, where it shows as a finished state, a
 * callback or a resumed routine. The tests therefore send, step frames up to a time limit, then
 * look at result, status, body and headers. They also cover time-outs, size bounds, redirects,
 * refused input, requests destroyed or aborted in flight, and bodies decoded as pictures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/picture_decoder.h"
#include "platform/settings.h"
#include "platform/web_request.h"
#include "support/engine_fixture.h"
#include "support/http_test_server.h"

namespace Tessary {
namespace {

using namespace std::chrono_literals;
using Testing::ClosedPort;
using Testing::HttpTestServer;
using Testing::SilentHost;

// Steps frames until the request ends; bounded in wall-clock time so a hang fails, not blocks.
template <class R>
bool StepUntilDone(const R& request, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!request.IsDone() && std::chrono::steady_clock::now() < end) {
        Engine::Step(Engine::kHeadlessStep);
        // Gives the server and the transfer time to run between frames instead of spinning through
        // them.
        std::this_thread::sleep_for(1ms);
    }
    // Asks again instead of reporting the clock, so a request that ended just at the limit still
    // counts as done.
    return request.IsDone();
}

class WebRequestTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Sends the token back under another name, which lets a test see both that its header went
        // out and that reply headers can be read.
        server->Get("/text", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Seen-Token", req.get_header_value("X-Token"));
            res.set_content("سلام world", "text/plain; charset=utf-8");
        });
        server->Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            // The length of 6 is explicit because the body begins and ends with a zero byte.
            res.set_content(std::string("\x00\x01\xff\r\n\x00", 6), "application/octet-stream");
        });
        // Returns the fields as the server decoded them and then the raw body, so one reply shows
        // both the encoding and its meaning.
        server->Post("/form", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_param_value("name") + "|" +
                                req.get_param_value("data") + "|" + req.body,
                            "text/plain");
        });
        server->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such level", "text/plain");
        });
        server->Get("/boom", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("server fault", "text/plain");
        });
        server->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(64 * 1024, 'x'), "text/plain");
        });
        // No length announced and no end: only the client's bound can stop it.
        server->Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                const std::string chunk(4096, 'z');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        server->Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server->Get("/hop1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hop2"); });
        server->Get("/hop2", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/text"); });
        server->Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        server->Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.has_header("X-Injected") ? "injected" : "clean", "text/plain");
        });
        // Comes after the routes above, so they are all in place before the first request can
        // arrive.
        server.Start();
    }
    // The global settings and the installed decoder are shared by the whole process. Left alone, a
    // body bound or a decoder set by one test would change the next.
    void TearDown() override {
        Settings::Global().Clear();
        PictureDecoder::Install(nullptr);
        EngineTest::TearDown();
    }

    HttpTestServer server;
};

TEST_F(WebRequestTest, GetDeliversTextBytesAndHeadersOnTheMainThread) {
    auto request = WebRequest::Get(server.Url("/text"));
    request.SetHeader("X-Token", "abc123");
    std::thread::id completedOn;
    bool called = false;
    request.SetOnComplete([&](WebRequest& r) {
        called = true;
        completedOn = std::this_thread::get_id();
        EXPECT_EQ(&r, &request);
    });
    ASSERT_TRUE(request.Send());
    // No frame has been stepped since Send, so the request cannot be done yet, however fast the
    // server answers.
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(WebRequest::InFlightCount(), 1u);
    ASSERT_TRUE(StepUntilDone(request));

    EXPECT_TRUE(called);
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    EXPECT_TRUE(request.Succeeded());
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_EQ(request.Text(), "سلام world");
    // The server set this as X-Seen-Token; the lower-case lookup shows that header names are
    // matched without regard to case.
    EXPECT_EQ(request.ResponseHeader("x-seen-token"), "abc123");
    EXPECT_EQ(request.ResponseHeader("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);

    auto bytes = WebRequest::Get(server.Url("/bytes"));
    ASSERT_TRUE(bytes.Send());
    ASSERT_TRUE(StepUntilDone(bytes));
    const std::vector<std::uint8_t> expected = {0x00, 0x01, 0xff, '\r', '\n', 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.Bytes().begin(), bytes.Bytes().end()), expected);
}

TEST_F(WebRequestTest, PostSendsAFormEncodedBody) {
    // The values contain the form's own separators. Unescaped, the & and = in "a b&c=d+e" would
    // start a second field and the + would be read as a space, so they travel as %26, %3D and %2B.
    auto request = WebRequest::Post(server.Url("/form"), {{"name", "a b&c=d+e"}, {"data", "{\"x\":\"کد\"}"}});
    ASSERT_TRUE(request.Send());
    ASSERT_TRUE(StepUntilDone(request));
    ASSERT_TRUE(request.Succeeded()) << request.Error();
    EXPECT_EQ(request.Text(),
              "application/x-www-form-urlencoded|a b&c=d+e|{\"x\":\"کد\"}|"
              "name=a%20b%26c%3Dd%2Be&data=%7B%22x%22%3A%22%DA%A9%D8%AF%22%7D");
}

TEST_F(WebRequestTest, HttpErrorsAreToldApartFromNetworkErrors) {
    struct Case {
        std::string url;
        WebResult result;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {server.Url("/missing"), WebResult::HttpError, 404, "no such level"},
        {server.Url("/boom"), WebResult::HttpError, 500, "server fault"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", WebResult::NetworkError, 0, ""},
    };
    for (const auto& c : cases) {
        auto request = WebRequest::Get(c.url);
        bool called = false;
        request.SetOnComplete([&](WebRequest&) { called = true; });
        ASSERT_TRUE(request.Send()) << c.url;
        ASSERT_TRUE(StepUntilDone(request)) << c.url;
        EXPECT_TRUE(called) << c.url;
        EXPECT_EQ(request.Result(), c.result) << c.url;
        // Compared for equality, so each flag must also be false when the other kind of error
        // occurred.
        EXPECT_EQ(request.IsNetworkError(), c.result == WebResult::NetworkError) << c.url;
        EXPECT_EQ(request.IsHttpError(), c.result == WebResult::HttpError) << c.url;
        EXPECT_EQ(request.ResponseCode(), c.status) << c.url;
        EXPECT_EQ(request.Text(), c.body) << c.url;
        EXPECT_FALSE(request.Error().empty()) << c.url;
    }
}

TEST_F(WebRequestTest, SilentHostEndsOnTheTimeOutWhileFramesGoOn) {
    SilentHost host;
    auto request = WebRequest::Get(host.Url("/arorvalen.json"));
    request.SetTimeout(0.3f);
    ASSERT_TRUE(request.Send());
    // The frame's own length is measured in bench/ (BM_FrameWhileRequestsTimeOut); here, that
    // the wait is spread over frames and never held inside one.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(request.IsDone()) << "the first frame came back while the host stayed silent";

    // Starts at 1 to count the frame already stepped above.
    int frames = 1;
    const auto start = std::chrono::steady_clock::now();
    // The 5 s limit is far above the 0.3 s time-out, so reaching it means the time-out did not
    // work.
    while (!request.IsDone() && std::chrono::steady_clock::now() - start < 5s) {
        Engine::Step(Engine::kHeadlessStep);
        ++frames;
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(request.IsDone());
    EXPECT_TRUE(request.IsNetworkError());
    EXPECT_NE(request.Error().find("timed out"), std::string::npos) << request.Error();
    // 0.3 s of waiting at one frame per 2 ms or more: the frames went on through it.
    EXPECT_GT(frames, 20);
}

TEST_F(WebRequestTest, BodyOverTheBoundFailsTheRequest) {
    // Announced length, checked before the body comes.
    auto announced = WebRequest::Get(server.Url("/big"));
    // The reply is 65536 bytes long, well over this bound.
    announced.SetMaxBodyBytes(1000);
    // No length: the transfer must stop as the bound is passed, or it would never end.
    Settings::Global().ApplyOverride("web_max_body_bytes=20000");
    // Sets no bound of its own, so the global 20000 applies. The server writes 4096 bytes at a
    // time, so the fifth chunk, at 20480, passes it.
    auto endless = WebRequest::Get(server.Url("/endless"));
    auto within = WebRequest::Get(server.Url("/big"));
    // Exactly the body's length, so the bound is inclusive. It also shows that a request's own
    // bound wins over the global 20000, which this body would exceed.
    within.SetMaxBodyBytes(64 * 1024);

    for (WebRequest* r : {&announced, &endless, &within}) ASSERT_TRUE(r->Send());
    for (WebRequest* r : {&announced, &endless, &within}) ASSERT_TRUE(StepUntilDone(*r));

    for (WebRequest* r : {&announced, &endless}) {
        EXPECT_EQ(r->Result(), WebResult::DataError) << r->url();
        EXPECT_FALSE(r->IsNetworkError());
        // Whatever arrived before the bound was passed is not handed out as a partial body.
        EXPECT_TRUE(r->Text().empty());
    }
    EXPECT_TRUE(within.Succeeded());
    EXPECT_EQ(within.Text().size(), 64u * 1024u);
}

TEST_F(WebRequestTest, RedirectsAreFollowedButALoopFails) {
    // Takes two redirects, /hop1 to /hop2 to /text, and must report the last reply's body and
    // headers.
    auto chain = WebRequest::Get(server.Url("/hop1"));
    auto loop = WebRequest::Get(server.Url("/loop"));
    auto toFile = WebRequest::Get(server.Url("/tofile"));
    for (WebRequest* r : {&chain, &loop, &toFile}) ASSERT_TRUE(r->Send());
    for (WebRequest* r : {&chain, &loop, &toFile}) ASSERT_TRUE(StepUntilDone(*r));

    EXPECT_TRUE(chain.Succeeded());
    EXPECT_EQ(chain.Text(), "سلام world");
    EXPECT_EQ(chain.ResponseHeader("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_TRUE(loop.IsNetworkError());
    // A redirect may not lead out of http(s).
    EXPECT_TRUE(toFile.IsNetworkError());
    // Failing is not enough: nothing from the file may show up as a body.
    EXPECT_TRUE(toFile.Text().empty());
}

TEST_F(WebRequestTest, RefusesWhatItMustNotSend) {
    Log::Capture capture;
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "not a url", ""}) {
        auto request = WebRequest::Get(url);
        bool called = false;
        request.SetOnComplete([&](WebRequest&) { called = true; });
        // A refusal is told by the return value alone. The request is done at once, and the
        // callback stays silent even after further frames, so callers must check Send.
        EXPECT_FALSE(request.Send()) << url;
        EXPECT_TRUE(request.IsDone()) << url;
        EXPECT_TRUE(request.IsNetworkError()) << url;
        Engine::StepFrames(2);
        EXPECT_FALSE(called) << url;
    }
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[WebRequest] Cannot send"));

    auto injected = WebRequest::Get(server.Url("/headers"));
    // The line break would end this header and start a second one. The header is dropped and
    // logged, but the request itself still goes out, and the server reports no X-Injected.
    injected.SetHeader("X-Token", "v\r\nX-Injected: 1");
    ASSERT_TRUE(injected.Send());
    ASSERT_TRUE(StepUntilDone(injected));
    EXPECT_EQ(injected.Text(), "clean");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Refused header"));
}

TEST_F(WebRequestTest, CancelledOrDroppedRequestsEndQuietly) {
    SilentHost host;
    {
        // The inner scope destroys the request while the host is still silent. Its transfer must
        // be let go too, or the in-flight count checked further down would not be 0.
        auto dropped = WebRequest::Get(host.Url());
        ASSERT_TRUE(dropped.Send());
        Engine::StepFrames(3);
    }  // destroyed in flight
    auto aborted = WebRequest::Get(host.Url());
    bool called = false;
    aborted.SetOnComplete([&](WebRequest&) { called = true; });
    ASSERT_TRUE(aborted.Send());
    Engine::StepFrames(3);
    // Takes effect at once: the state is checked before another frame runs. The frames after that
    // show that no late callback follows.
    aborted.Abort();
    EXPECT_TRUE(aborted.IsDone());
    EXPECT_EQ(aborted.Result(), WebResult::Cancelled);
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
    Engine::StepFrames(3);
    EXPECT_FALSE(called);

    // A callback that frees its own request, and one that frees a request finishing beside it.
    auto own = std::make_unique<WebRequest>(WebRequest::Get(server.Url("/text")));
    auto other = std::make_unique<WebRequest>(WebRequest::Get(server.Url("/text")));
    int calls = 0;
    // The closure still uses its captured other after own.reset(), so the callable must stay alive
    // until it returns, although its request is already gone.
    own->SetOnComplete([&](WebRequest&) {
        ++calls;
        own.reset();
        other.reset();
    });
    other->SetOnComplete([&](WebRequest&) {
        ++calls;
        other.reset();
    });
    ASSERT_TRUE(own->Send());
    ASSERT_TRUE(other->Send());
    const auto end = std::chrono::steady_clock::now() + 10s;
    while ((own || other) && std::chrono::steady_clock::now() < end) {
        Engine::Step(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(own);
    // Either order may happen. If own completes first it frees other, whose callback then never
    // runs, giving 1 call; if other comes first both run, giving 2.
    EXPECT_GE(calls, 1);
    EXPECT_EQ(WebRequest::InFlightCount(), 0u);
}

// Holds the routine's outcome outside the routine, because the request is a local there and ends
// with it.
struct Downloader : Component {
    std::string text;
    bool finished = false;
    WebResult result = WebResult::NotSent;
};

// Takes url by value because the routine can outlive the call that started it, and a reference to
// the caller's string could dangle. The request lives in the routine's frame, so it stays valid
// across the co_await.
Routine Download(Downloader* d, std::string url) {
    auto request = WebRequest::Get(std::move(url));
    request.Send();
    co_await request;
    d->result = request.Result();
    // Copied into a string of its own before the request that owns the body is destroyed.
    d->text = std::string(request.Text());
    // Set last, so a true value means that result and text are already filled in.
    d->finished = true;
}

TEST_F(WebRequestTest, RoutinesAwaitRequests) {
    auto& d = Object::Create("downloader").AddComponent<Downloader>();
    Engine::Step(Engine::kHeadlessStep);
    d.StartRoutine(Download(&d, server.Url("/text")));
    Engine::Step(Engine::kHeadlessStep);
    // Guards the point of the test: the routine must be suspended on the request, not have run
    // straight through.
    EXPECT_FALSE(d.finished);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!d.finished && std::chrono::steady_clock::now() < end) {
        Engine::Step(Engine::kHeadlessStep);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(d.finished);
    EXPECT_EQ(d.result, WebResult::Success);
    EXPECT_EQ(d.text, "سلام world");
}

// A stand-in codec: "PIX" then width and height as bytes, then RGBA.
bool DecodePix(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
    // Five bytes are three for the mark and two for the sizes, so the reads of bytes[3] and
    // bytes[4] stay in range.
    if (bytes.size() < 5 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'X') return false;
    out.width = bytes[3];
    out.height = bytes[4];
    // Takes whatever is left without comparing it to width * height * 4. A body with too few
    // pixels therefore decodes with true, and Picture has to catch the mismatch.
    out.rgba.assign(bytes.begin() + 5, bytes.end());
    return true;
}

TEST_F(WebRequestTest, BodyDecodesAsAPictureThroughTheInstalledDecoder) {
    server.Stop();
    HttpTestServer pictures;
    pictures->Get("/good.jpg", [](const httplib::Request&, httplib::Response& res) {
        // A 2 by 1 picture needs 2 * 1 * 4 = 8 bytes of RGBA, which is exactly what follows the
        // header.
        res.set_content(std::string("PIX\x02\x01") + std::string(8, '\x7f'), "image/jpeg");
    });
    pictures->Get("/short.jpg", [](const httplib::Request&, httplib::Response& res) {
        // 2 by 2 would need 16 bytes.
        res.set_content(std::string("PIX\x02\x02") + std::string(8, '\x7f'), "image/jpeg");  // 4 pixels, 2 given
    });
    pictures->Get("/text.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("1***word\r\n", "text/plain");
    });
    pictures.Start();
    // In place before the requests are sent; TearDown takes it out again.
    PictureDecoder::Install(DecodePix);

    auto good = WebRequest::Get(pictures.Url("/good.jpg"));
    auto shortOne = WebRequest::Get(pictures.Url("/short.jpg"));
    auto text = WebRequest::Get(pictures.Url("/text.jpg"));
    for (WebRequest* r : {&good, &shortOne, &text}) ASSERT_TRUE(r->Send());
    for (WebRequest* r : {&good, &shortOne, &text}) ASSERT_TRUE(StepUntilDone(*r));

    auto picture = good.Picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 1);
    EXPECT_EQ(good.Picture(), picture);  // decoded once
    EXPECT_FALSE(shortOne.Picture());
    // Without the PIX mark the decoder itself refuses, whereas the short picture passes the
    // decoder and is turned down afterwards.
    EXPECT_FALSE(text.Picture());
}

}  // namespace
}  // namespace Tessary
