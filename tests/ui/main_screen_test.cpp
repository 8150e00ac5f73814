/*
 * Plays through the menu: the main screen names the next level, shows its picture and starts it,
 * and the level list replays solved ones. Build makes the managers and screens for a given number
 * of levels and last completed level, and by default steps until the catalogue is loaded, which
 * starting a level depends on. Tests with several cases shut the engine down and set up again for
 * each, so no pointer from the case before may be used.
 */
#include "ui/main_screen.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/settings.h"
#include "puzzle/level_data.h"
#include "state/game_seams.h"
#include "ui/level_list_item.h"
#include "ui/level_list_screen.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::MainScreen;

class RecordingPicture : public Component, public Glyphfall::ILevelPicture {
public:
    std::vector<int> loaded;
    void loadPicture(Glyphfall::LevelData& level, bool) override { loaded.push_back(level.LevelNumber()); }
};

class MainScreenTest : public ScreenTest {
protected:
    // The scene as the game builds it; `loadCatalogue` steps the frame the catalogue needs.
    void Build(int levelCount, int lastCompleted, bool loadCatalogue = true) {
        game = &MakeGameManager(levelCount, lastCompleted);
        MakePopupManager({});
        auto parts = Glyphfall::BuildMainScreen(*canvas, true);
        main = &parts.screen;
        picture = &parts.pictureCard.AddComponent<RecordingPicture>();
        // The recorder takes the picture's place, so the tests see which levels were asked for.
        main->MenuLevelPicture = picture;
        gameScreen = &MakeScreen("game");
        levels = &Glyphfall::BuildLevelListScreen(*canvas, true);
        screens = &MakeScreenManager({main, gameScreen, levels});
        main->OnNoMoreLevels.AddListener([this] { ++noMoreLevels; });
        if (loadCatalogue) Engine::StepFrames(2);
    }
    std::string Caption() const { return main->playButtonText->text; }

    Glyphfall::GameManager* game = nullptr;
    MainScreen* main = nullptr;
    RecordingPicture* picture = nullptr;
    Screen* gameScreen = nullptr;
    Glyphfall::LevelListScreen* levels = nullptr;
    ScreenManager* screens = nullptr;
    int noMoreLevels = 0;
};

TEST_F(MainScreenTest, CaptionAndPictureNameTheNextLevel) {
    struct Case {
        int lastCompleted;
        const char* caption;
        int picture;
    };
    const Case cases[] = {{0, "مرحلهٔ 1", 1}, {3, "مرحلهٔ 4", 4}, {19, "مرحلهٔ 20", 20}};
    for (const Case& c : cases) {
        Engine::Shutdown();
        // SetUp runs again because Shutdown ended the scene it had made; Build then sets the
        // members anew.
        SetUp();
        Build(30, c.lastCompleted);
        main->Show(false, true);
        EXPECT_EQ(Caption(), c.caption);
        ASSERT_FALSE(picture->loaded.empty());
        // The last load is what counts, as building and showing may each ask for the picture.
        EXPECT_EQ(picture->loaded.back(), c.picture);
        EXPECT_TRUE(main->playButton->activeSelf());
    }
}

TEST_F(MainScreenTest, PlayStartsTheFirstUnsolvedLevel) {
    Build(30, 4);
    main->OnPlayButtonClicked();
    ASSERT_TRUE(Engine::StepUntil([&] { return game->ActiveLevelData != nullptr; }, 120));
    EXPECT_EQ(game->ActiveLevelData->LevelNumber(), 5);
    EXPECT_EQ(screens->CurrentScreenId(), "game");
}

TEST_F(MainScreenTest, PlayBeforeTheCatalogueIsBuiltStartsTheLevelOnceItIs) {
    // A host that takes the connection and never answers: the count document stays on its way
    // until its time-out, then the catalogue falls back to the stored count.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one, and getsockname reads it back for the URL.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Accept is not called: the system completes connections from the backlog, so the client
    // connects and then waits for an answer.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    // Set before Build, since the catalogue asks for the count document once the game starts.
    Settings::Global().ApplyOverride("level_count_url=http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) +
                                     "/arorvalen.json");
    Build(30, 4, false);
    Engine::StepFrames(3);  // the screen is up and started
    ASSERT_FALSE(game->IsLevelLoaded);
    main->OnPlayButtonClicked();
    // The time-out runs on the real clock, so frames are stepped in real time, for up to 15
    // seconds.
    EXPECT_TRUE(StepUntilRealtime([&] { return game->ActiveLevelData != nullptr; }, 15));
    ASSERT_NE(game->ActiveLevelData, nullptr);
    EXPECT_EQ(game->ActiveLevelData->LevelNumber(), 5);
    ::close(listener);
}

TEST_F(MainScreenTest, AfterTheLastLevelThePlayButtonGivesWayAndPlayDoesNothing) {
    Build(5, 5);
    main->Show(false, true);
    EXPECT_FALSE(main->playButton->activeSelf());
    EXPECT_TRUE(main->AllLevelsCompleted->activeSelf());
    // At least once, because the event may be raised on the build and again on Show.
    EXPECT_GE(noMoreLevels, 1);
    main->OnPlayButtonClicked();
    Engine::StepFrames(5);
    EXPECT_EQ(game->ActiveLevelData, nullptr);
    EXPECT_EQ(screens->CurrentScreenId(), "main");
}

TEST_F(MainScreenTest, BeforeTheCatalogueTheCaptionComesAtOnceAndThePictureWhenItIsBuilt) {
    Build(30, 3, false);
    EXPECT_FALSE(game->IsLevelLoaded);
    // The caption needs only the last completed level, 3, while the picture has to wait for the
    // level's data.
    EXPECT_EQ(Caption(), "مرحلهٔ 4");
    EXPECT_TRUE(picture->loaded.empty());
    Engine::StepFrames(2);
    EXPECT_TRUE(game->IsLevelLoaded);
    // Exactly one load: the build must not ask early and the catalogue must not ask twice.
    EXPECT_EQ(picture->loaded, (std::vector<int>{4}));
}

TEST_F(MainScreenTest, RateAndFollowShortcutsHideOnceUsed) {
    struct Case {
        bool rated, followed;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        Engine::Shutdown();
        SetUp();
        // Stored before Build, so that the flags are there when the screen comes up and decides on
        // its shortcuts.
        if (c.rated) KeyValueStore::Default().Save("Rated", true);
        if (c.followed) KeyValueStore::Default().Save("InstagramFollowed", true);
        Build(30, 0);
        EXPECT_EQ(main->RateButton->activeSelf(), !c.rated) << c.rated << c.followed;
        EXPECT_EQ(main->FollowButton->activeSelf(), !c.followed) << c.rated << c.followed;
    }
}

TEST_F(MainScreenTest, TheLogoFollowsTheLanguage) {
    Build(30, 0);
    EXPECT_TRUE(main->LogoFa->activeSelf());
    EXPECT_FALSE(main->LogoEn->activeSelf());
}

TEST_F(MainScreenTest, TheLevelListOpensThePackOfTheNextLevelAndReplaysSolvedLevels) {
    Build(30, 12);
    screens->Show("levels");
    // 30 levels make 3 packs of ten. After 12 the next level is 13, which lies in pack 1, levels
    // 11 to 20, so that pack is open.
    EXPECT_EQ(levels->PackCount(), 3);
    EXPECT_EQ(levels->OpenPack(), 1);
    const auto& items = levels->OpenItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[0]->levelNumberText->text, "مرحلهٔ 11");
    // Solved and next levels are open; later ones are locked.
    for (int i = 0; i < 10; ++i) {
        // 11 + i is the level number: 11 to 13 are open and 14 to 20 locked.
        const bool locked = 11 + i > 13;
        EXPECT_EQ(items[i]->itemButton->interactable, !locked) << 11 + i;
        EXPECT_EQ(items[i]->lockedIcon->activeSelf(), locked) << 11 + i;
        EXPECT_EQ(items[i]->playIcon->activeSelf(), !locked) << 11 + i;
    }
    ASSERT_TRUE(items[1]->itemButton->Press());  // level 12, solved
    ASSERT_TRUE(Engine::StepUntil([&] { return game->ActiveLevelData != nullptr; }, 120));
    EXPECT_EQ(game->ActiveLevelData->LevelNumber(), 12);
    EXPECT_EQ(screens->CurrentScreenId(), "game");
    screens->Back();
    EXPECT_EQ(screens->CurrentScreenId(), "levels");

    levels->TogglePack(0);
    EXPECT_EQ(levels->OpenPack(), 0);
    EXPECT_EQ(levels->OpenItems().front()->levelNumberText->text, "مرحلهٔ 1");
    // Opening pack 0 closed pack 1; the second toggle closes pack 0 as well and leaves none open,
    // which reads as -1.
    levels->TogglePack(0);
    EXPECT_EQ(levels->OpenPack(), -1);
    EXPECT_TRUE(levels->OpenItems().empty());
}

}  // namespace
}  // namespace Tessary::Testing
