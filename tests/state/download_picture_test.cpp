/*
 * Checks the way of a level's picture from the content host, through the cache and the decoder, to
 * the level entry and the view that asked for it. Each test adds its routes, builds a catalogue of
 * 60 levels, calls loadPicture and steps frames until a sprite, the popup or a log line shows the
 * outcome. Success stores the sprite on the level and hides the waiting object; a failed download
 * or decode opens the popup and leaves it showing. HeldDecoder stops a decode midway, so that
 * tests can change the scene while a picture is in flight.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "platform/net/http_cache.h"
#include "platform/base/log.h"
#include "platform/engine/picture_decoder.h"
#include "platform/engine/time.h"
#include "state/catalogue_fixture.h"

namespace Tessary::Glyphfall::Testing {
namespace {

class DownloadPictureTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        // With 60 levels, the numbers from 21 up used below exist in the catalogue and have no
        // built-in picture.
        Serve("/arorvalen.json", R"({"LevelCount":60})");
    }
    // Works only after the build and for numbers from 1 to the size of the list, since the index
    // is not checked: Level(21) is levels[20].
    LevelData& Level(int number) { return *game->levels[static_cast<size_t>(number - 1)]; }
};

TEST_F(DownloadPictureTest, APictureArrivesOnItsLevelAndInTheViewOnce) {
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    picture->loadPicture(Level(21), true);
    // No frame has run since the call, so the waiting object is shown by loadPicture itself.
    EXPECT_TRUE(waiting->activeSelf());
    ASSERT_TRUE(StepUntil([this] { return Level(21).levelimage() != nullptr; }));
    EXPECT_EQ(viewImage->sprite, Level(21).levelimage());
    EXPECT_FALSE(waiting->activeSelf());

    picture->loadPicture(Level(21), true);
    // Gives a second request time to reach the host, if one were sent; the count of 1 shows that
    // none was.
    StepFor(0.2);
    EXPECT_EQ(Hits("/arpic/21.jpg"), 1);
}

TEST_F(DownloadPictureTest, AnUndecodableCachedPictureIsDeletedAndFetchedAgain) {
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    // The entry is fresh for an hour, so the client would serve it without asking the host. Its
    // bytes do not start with "PICT" and fail to decode, so the single hit below can only come
    // from the fetch that follows.
    StoreFresh(server.Url("/arpic/21.jpg"), "<html>captive portal</html>");
    StartAndBuild();
    Log::Capture capture;
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([this] { return Level(21).levelimage() != nullptr; }));
    EXPECT_EQ(Hits("/arpic/21.jpg"), 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "cached picture of level 21 does not decode"));
    EXPECT_FALSE(popup->activeSelf());
}

TEST_F(DownloadPictureTest, NoPictureOpensThePopupAndKeepsTheWaitingUp) {
    struct Row {
        const char* name;
        std::string body;
        int status;
    };
    const Row rows[] = {{"not an image", "GIF? no", 200}, {"not found", "not found", 404}, {"error", "", 500}};
    Serve("/arpic/21.jpg", rows[0].body, rows[0].status);
    Serve("/arpic/22.jpg", rows[1].body, rows[1].status);
    Serve("/arpic/23.jpg", rows[2].body, rows[2].status);
    StartAndBuild();
    // Each row has its own level and address, so no row can be answered by what an earlier one
    // left behind.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].name);
        // The popup stays open after a failure; left up, it would end the next row's wait at once.
        popup->SetActive(false);
        Log::Capture capture;
        picture->loadPicture(Level(21 + i), true);
        ASSERT_TRUE(StepUntil([this] { return popup->activeSelf(); }));
        EXPECT_TRUE(waiting->activeSelf());
        EXPECT_EQ(Level(21 + i).levelimage(), nullptr);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "could not be downloaded"));
    }
}

TEST_F(DownloadPictureTest, ARequestBeforeTheBuildRunsOnceItIsBuilt) {
    Serve("/arpic/25.jpg", "PICT-25", 200, "image/jpeg");
    StartServer();
    NewGame();
    // A level object of the test's own, not the catalogue's entry. Only its number, 25, links it
    // to the entry that receives the picture below.
    LevelData early(25);
    picture->loadPicture(early, true);
    EXPECT_EQ(AllHits(), 0);
    ASSERT_TRUE(StepUntil([this] { return viewImage->sprite != nullptr; }));
    EXPECT_EQ(Hits("/arpic/25.jpg"), 1);
    EXPECT_EQ(Level(25).levelimage(), viewImage->sprite);  // stored by index
}

TEST_F(DownloadPictureTest, TheActiveLevelsPictureEndsARetriedStart) {
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    // Set by hand to stand for a start that failed and waits for its retry. The picture arriving
    // in the game's own view has to clear it and hide the busy indicator.
    game->isOnNext = true;
    busy->GetObject().SetActive(true);
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([this] { return !game->isOnNext; }));
    EXPECT_FALSE(busy->GetObject().activeSelf());
}

TEST_F(DownloadPictureTest, TheMainScreensPictureOfTheSameLevelLeavesARetriedStartWaiting) {
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    game->isOnNext = true;
    busy->GetObject().SetActive(true);
    Object& menu = Object::Create("MenuLevelPicture");
    Image& menuImage = menu.AddComponent<Image>();
    // This view is not the one given to the GameManager as loadLevelPicture, so its picture of
    // level 21 must not end the waiting start.
    menu.AddComponent<LoadLevelPicture>().loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([&] { return menuImage.sprite != nullptr; }));
    // The flag could still be cleared a few frames after the sprite appears, so some more are run
    // before it is checked.
    StepFor(0.1);
    EXPECT_TRUE(game->isOnNext) << "the retried start still waits for its own level";
    EXPECT_TRUE(busy->GetObject().activeSelf());
}

TEST_F(DownloadPictureTest, ADownloadThatCannotStartIsLoggedAndTheViewTurnsWhite) {
    Set("content_url=notaurl/");
    StartAndBuild();
    // A view takes its url when it is constructed. The fixture's picture was made in SetUp with
    // the working address, so a new view is needed after the setting changed.
    Object& other = Object::Create("MenuLevelPicture");
    Image& image = other.AddComponent<Image>();
    // Any colour but white, or the check for white would prove nothing.
    image.color = Color::FromHex("#336699");
    LoadLevelPicture& view = other.AddComponent<LoadLevelPicture>();
    view.WaitingToLoadPicture = waiting;
    Log::Capture capture;
    view.loadPicture(Level(30), true);
    // Checked without a frame in between: the failure is reported inside loadPicture, and the
    // waiting object does not stay up.
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Image cant Load Level30"));
    EXPECT_EQ(image.color, Color::White());
    EXPECT_FALSE(waiting->activeSelf());
}

TEST_F(DownloadPictureTest, PicturesAreDecodedOffTheMainThread) {
    // Statics let the decoder lambda do without captures. They are initialised once per process,
    // so both are assigned again below in case the test is repeated.
    static std::atomic<bool> onMainThread{true};
    static std::thread::id mainThread;
    mainThread = std::this_thread::get_id();
    onMainThread = true;
    PictureDecoder::Install([](std::span<const std::uint8_t> bytes, PixelBuffer& out) {
        onMainThread = std::this_thread::get_id() == mainThread;
        return DecodeTestPicture(bytes, out);
    });
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([this] { return viewImage->sprite != nullptr; }));
    EXPECT_FALSE(onMainThread);
}

// The decoder holds each picture until the test lets it go.
struct HeldDecoder {
    // Guards both flags, which the decoding thread and the test's thread share.
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool started = false, released = false;
    static bool Decode(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
        std::unique_lock hold(lock);
        started = true;
        changed.notify_all();
        // The wait gives up the mutex, so the test can read started and call Release meanwhile.
        // Once released is true, later pictures pass straight through.
        changed.wait(hold, [] { return released; });
        return DecodeTestPicture(bytes, out);
    }
    static void Release() {
        std::lock_guard hold(lock);
        released = true;
        changed.notify_all();
    }
};

TEST_F(DownloadPictureTest, APictureForAViewThatIsGoneIsDropped) {
    // The flags outlive a test. A released left true from an earlier one would let the picture
    // through without holding it.
    HeldDecoder::started = HeldDecoder::released = false;
    PictureDecoder::Install(&HeldDecoder::Decode);
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    Log::Capture capture;
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([] {
        std::lock_guard hold(HeldDecoder::lock);
        return HeldDecoder::started;
    }));
    // Frames go on while the picture decodes.
    const long before = Time::frameCount;
    StepFor(0.1);
    // Frames advance while the decoder is blocked, so decoding does not hold up the main thread.
    EXPECT_GT(Time::frameCount, before + 5);
    picture->GetObject().Destroy();
    // Runs a frame between Destroy and Release, so the decoded picture comes back after its view
    // has gone.
    Engine::Step(Engine::kHeadlessStep);
    HeldDecoder::Release();
    EXPECT_TRUE(StepUntil([&] { return capture.Contains(LogLevel::Info, "dropping the picture of level 21"); }));
}

TEST_F(DownloadPictureTest, RunningOutOfMemoryWhileDecodingIsNotAPicture) {
    // An exception that leaves a thread's function ends the program, so it has to be caught on the
    // way and turned into an ordinary failure.
    PictureDecoder::Install([](std::span<const std::uint8_t>, PixelBuffer&) -> bool { throw std::bad_alloc(); });
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    StartAndBuild();
    Log::Capture capture;
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([this] { return popup->activeSelf(); }));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Out of memory decoding a picture"));
    EXPECT_EQ(Level(21).levelimage(), nullptr);
    EXPECT_TRUE(waiting->activeSelf());
}

TEST_F(DownloadPictureTest, AnAnswerToAReplacedRequestStaysOnItsLevelOnly) {
    HeldDecoder::started = HeldDecoder::released = false;
    PictureDecoder::Install(&HeldDecoder::Decode);
    Serve("/arpic/21.jpg", "PICT-21", 200, "image/jpeg");
    // Level 22 fails on purpose: a sprite in the view could then only be the late picture of level
    // 21.
    Serve("/arpic/22.jpg", "not a picture", 200, "image/jpeg");
    StartAndBuild();
    picture->loadPicture(Level(21), true);
    ASSERT_TRUE(StepUntil([] {
        std::lock_guard hold(HeldDecoder::lock);
        return HeldDecoder::started;
    }));
    // The same view asks for level 22 while level 21 is still held in the decoder.
    picture->loadPicture(Level(22), true);
    HeldDecoder::Release();
    ASSERT_TRUE(StepUntil([this] { return popup->activeSelf(); }));
    // The popup of level 22 may open before level 21's answer is handled, so that answer gets a
    // little more time.
    StepFor(0.1);
    EXPECT_NE(Level(21).levelimage(), nullptr);
    EXPECT_EQ(viewImage->sprite, nullptr) << "level 22 is the one shown";
    EXPECT_TRUE(waiting->activeSelf());
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
