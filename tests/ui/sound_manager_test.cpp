/*
 * Tests the sound manager together with the real audio manager, using silent clips so that time
 * can be stepped and sounds counted. Make builds a manager with a click, a music loop and a
 * looping effect. Players counts the child objects made for a sound and Alive the sounds running
 * in the audio manager; the two differ while a play is delayed. Later tests cover the saved
 * record, the clicks of buttons and a restart through a save file in a temporary folder.
 */
#include "ui/sound_manager.h"

#include <gtest/gtest.h>

#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/audio/audio_manager.h"
#include "support/engine_fixture.h"
#include "ui/sound_button.h"
#include "ui/level_list_item.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"
#include "state/save_manager.h"
#include "platform/device/application.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace Tessary {
namespace {

// Silent clips of known length: the audio package keeps time on the engine clock, device or not.
class SoundManagerTest : public Testing::EngineTest {
protected:
    // The audio manager is one shared instance, so sounds left over from an earlier test would be
    // counted by Alive if it were not reset.
    void SetUp() override {
        EngineTest::SetUp();
        AudioManager::Instance().Reset();
    }
    void TearDown() override {
        // The engine goes first, so that no player object is still around when the audio manager
        // is reset under it.
        EngineTest::TearDown();
        AudioManager::Instance().Reset();
    }
    // Returns without stepping a frame. The looping entries start on the first step, so a record
    // loaded here still decides which of them are heard.
    SoundManager& Make(const JsonValue* record = nullptr) {
        Object& o = Object::Create("SoundManager");
        o.SetActive(false);  // configure before it wakes
        auto& sm = o.AddComponent<SoundManager>();
        // Music must stay second, because tests look its clip up as soundInfos[1]. The last two
        // values of an entry are whether it loops and its volume.
        sm.soundInfos = {
            {"btn-click", AudioClip::Silent("click", 0.2f), SoundType::SoundEffect, false, 0.8f},
            {"music", AudioClip::Silent("music", 8), SoundType::Music, true, 0.4f},
            {"rain", AudioClip::Silent("rain", 3), SoundType::SoundEffect, true, 1},
        };
        o.SetActive(true);
        if (record) sm.LoadRecord(record);
        return sm;
    }
    // Finds players by their object name, which is built from the sound id. Destroyed ones are
    // skipped because a child may stay listed for a while after Destroy, and tests count straight
    // after a stop.
    static int Players(const SoundManager& sm, const std::string& id) {
        int n = 0;
        for (auto& child : sm.GetObject().children())
            if (child->name() == "sound_" + id && !child->IsDestroyed()) ++n;
        return n;
    }
    static size_t Alive() { return AudioManager::Instance().AliveCount(); }
};

TEST_F(SoundManagerTest, FirstLaunchHasBothOnAndStartsTheLoopingEntries) {
    SoundManager& sm = Make();
    EXPECT_TRUE(sm.IsMusicOn());
    EXPECT_TRUE(sm.IsSoundEffectsOn());
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Players(sm, "music"), 1);
    EXPECT_EQ(Players(sm, "rain"), 1);
    EXPECT_EQ(sm.loopingAudioSources.size(), 2u);
    EXPECT_EQ(Alive(), 2u);
}

TEST_F(SoundManagerTest, OneShotPlayersAreCollectedAfterTheyEnd) {
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    sm.Play("btn-click");
    sm.Play("btn-click");  // nothing limits copies
    EXPECT_EQ(Players(sm, "btn-click"), 2);
    EXPECT_EQ(sm.playingAudioSources.size(), 2u);
    // The click lasts 0.2 s, so 0.3 s takes both copies past their end.
    Engine::StepSeconds(0.3f);
    EXPECT_EQ(Players(sm, "btn-click"), 0);
    EXPECT_TRUE(sm.playingAudioSources.empty());
    EXPECT_EQ(sm.loopingAudioSources.size(), 2u);  // looping ones are never collected this way
}

TEST_F(SoundManagerTest, DelayedPlayCountsAsPlayingUntilItHasPlayed) {
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    const size_t before = Alive();
    // At 0.3 s the player exists but nothing sounds yet. At 0.6 s the 0.5 s delay is over and the
    // 0.2 s clip is running, which adds one to Alive. At 0.9 s the clip, which ended at 0.7 s, has
    // been collected.
    sm.Play("btn-click", false, 0.5f);
    Engine::StepSeconds(0.3f);
    EXPECT_EQ(Players(sm, "btn-click"), 1);
    EXPECT_EQ(Alive(), before);
    Engine::StepSeconds(0.3f);
    EXPECT_EQ(Alive(), before + 1);
    Engine::StepSeconds(0.3f);
    EXPECT_EQ(Players(sm, "btn-click"), 0);
}

TEST_F(SoundManagerTest, EffectsOffCreateNoPlayerAndOnReplaysOnlyLoopingEntries) {
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    sm.SetSoundTypeOnOff(SoundType::SoundEffect, false);
    EXPECT_EQ(Players(sm, "rain"), 0);
    sm.Play("btn-click");
    EXPECT_EQ(Players(sm, "btn-click"), 0);
    EXPECT_EQ(Players(sm, "music"), 1);  // the other category goes on

    // The click asked for while effects were off is not made up for; only rain, a looping entry,
    // starts again.
    sm.SetSoundTypeOnOff(SoundType::SoundEffect, true);
    EXPECT_EQ(Players(sm, "btn-click"), 0);
    EXPECT_EQ(Players(sm, "rain"), 1);
}

TEST_F(SoundManagerTest, MusicOffStopsTheLoopAndOnRestartsItFromTheBeginning) {
    SoundManager& sm = Make();
    // Two seconds into the 8 s clip, so the check for time 0 further down can tell a restart from
    // a resume.
    Engine::StepSeconds(2);
    ASSERT_EQ(sm.loopingAudioSources.size(), 2u);
    sm.SetSoundTypeOnOff(SoundType::Music, false);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Players(sm, "music"), 0);
    EXPECT_EQ(sm.loopingAudioSources.size(), 1u);
    // The sound must be gone from the audio manager too, not just from the manager's own list.
    EXPECT_EQ(AudioManager::Instance().GetAudio(AudioType::Music, *sm.soundInfos[1].audioClip), nullptr);

    sm.SetSoundTypeOnOff(SoundType::Music, true);
    Audio* music = AudioManager::Instance().GetAudio(AudioType::Music, *sm.soundInfos[1].audioClip);
    ASSERT_NE(music, nullptr);
    EXPECT_FLOAT_EQ(music->time(), 0);
    EXPECT_FLOAT_EQ(music->volume(), 0.4f);
    EXPECT_TRUE(music->loop());
}

TEST_F(SoundManagerTest, SwitchingToTheCurrentValueDoesNothing) {
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    // Music is already on, so a second start here would show as two music players and three
    // looping sources.
    sm.SetSoundTypeOnOff(SoundType::Music, true);
    EXPECT_EQ(Players(sm, "music"), 1);
    EXPECT_EQ(sm.loopingAudioSources.size(), 2u);
}

TEST_F(SoundManagerTest, StopByIdOrTypeEndsOneShotAndLoopingSounds) {
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    sm.Play("btn-click");
    // A looping copy beside the plain one: they are kept in different lists, and stopping by id
    // has to clear both.
    sm.Play("btn-click", true, 0);
    sm.Stop("btn-click");
    EXPECT_TRUE(sm.playingAudioSources.empty());
    EXPECT_EQ(sm.loopingAudioSources.size(), 2u);
    // Rain is the only effect still running, so stopping the type leaves music as the single loop.
    sm.Stop(SoundType::SoundEffect);
    ASSERT_EQ(sm.loopingAudioSources.size(), 1u);
    EXPECT_EQ(sm.loopingAudioSources[0].soundInfo.id, "music");
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Alive(), 1u);
}

TEST_F(SoundManagerTest, UnknownIdLogsAndPlaysNothing) {
    SoundManager& sm = Make();
    Log::Capture capture;
    sm.Play("fanfare");
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[SoundManager] There is no Sound Info with the given id: fanfare"));
    // No frame has been stepped, so the looping entries have not started either and the manager
    // has no children at all.
    EXPECT_EQ(sm.GetObject().childCount(), 0u);
}

TEST_F(SoundManagerTest, SaveRecordHoldsBothSwitches) {
    SoundManager& sm = Make();
    sm.SetSoundTypeOnOff(SoundType::SoundEffect, false);
    EXPECT_EQ(sm.SaveId(), "sound_manager");
    // The restart test looks for this same record text in the save file, so a change of keys or
    // their order has to be made in both places.
    EXPECT_EQ(sm.Save().ToString(), R"({"is_music_on":true,"is_sound_effects_on":false})");
}

// The record to load, then what LoadRecord should return and how the two switches should stand
// afterwards.
struct RecordCase {
    const char* json;
    bool loaded, music, effects;
};

class SoundRecordTest : public SoundManagerTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SoundRecordTest, LoadsTheSwitches) {
    const auto parsed = JsonReader::Parse(GetParam().json);
    const JsonValue* node = parsed.document ? &*parsed.document : nullptr;
    Object& o = Object::Create("SoundManager");
    auto& sm = o.AddComponent<SoundManager>();
    EXPECT_EQ(sm.LoadRecord(node), GetParam().loaded);
    EXPECT_EQ(sm.IsMusicOn(), GetParam().music);
    EXPECT_EQ(sm.IsSoundEffectsOn(), GetParam().effects);
}

// A switch stored as the string "false" counts as off, a missing switch stays on, and a null
// record is refused and leaves both on.
INSTANTIATE_TEST_SUITE_P(Records, SoundRecordTest,
                         ::testing::Values(RecordCase{R"({"is_music_on":false,"is_sound_effects_on":true})", true, false, true},
                                           RecordCase{R"({"is_music_on":"false","is_sound_effects_on":false})", true, false, false},
                                           RecordCase{R"({"is_sound_effects_on":false})", true, true, false},
                                           RecordCase{"null", false, true, true}));

TEST_F(SoundManagerTest, MusicOffInTheRecordKeepsMusicSilentAtStart) {
    const auto record = JsonReader::Parse(R"({"is_music_on":false,"is_sound_effects_on":true})");
    // The record is loaded before the first frame, so music is already off when the looping
    // entries are due to start.
    SoundManager& sm = Make(&*record.document);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Players(sm, "music"), 0);
    EXPECT_EQ(Players(sm, "rain"), 1);
}

TEST_F(SoundManagerTest, ButtonSoundPlaysOnClick) {
    SoundManager& sm = Make();
    Object& o = Object::Create("Next");
    auto& button = o.AddComponent<Button>();
    o.AddComponent<ButtonSound>().soundId = "btn-click";
    Engine::Step(Engine::kHeadlessStep);
    button.Press();
    EXPECT_EQ(Players(sm, "btn-click"), 1);
}

TEST_F(SoundManagerTest, EveryKindOfButtonClicksOnceWhereverItIsMade) {
    SoundManager& sm = Make();
    Object& canvas = Object::Create("Canvas");
    Engine::Step(Engine::kHeadlessStep);  // the scene is built; the buttons below come later
    // Holds a maker rather than a button, so each button is created inside the loop, after the
    // manager has started.
    struct Case {
        const char* kind;
        std::function<Button&()> make;
    };
    using namespace Glyphfall;
    const Case cases[] = {
        {"round", [&]() -> Button& { return BuildRoundButton(canvas, "Round", "+", {0, 0}); }},
        {"primary (pack headers)", [&]() -> Button& { return BuildPrimaryButton(canvas, "Primary", "", {0, 0}); }},
        {"theme list item", [&]() -> Button& { return *ThemeListItemPrefab()(canvas).GetComponent<Button>(); }},
        {"level list item", [&]() -> Button& {
             LevelListItem& item = BuildLevelListItem(canvas);
             item.GetObject().SetActive(true);
             return *item.GetObject().GetComponent<Button>();
         }},
    };
    for (const auto& c : cases) {
        Button& button = c.make();
        // No frame is stepped in this loop, so earlier clicks are never collected and the count
        // grows from 0 to 4. Each button is therefore judged by the difference it makes.
        const int before = Players(sm, "btn-click");
        button.Press();
        EXPECT_EQ(Players(sm, "btn-click"), before + 1) << c.kind;
    }
    // A button whose handler plays the click itself asks for a silent one.
    Glyphfall::BuildPrimaryButton(canvas, "Next", "", {0, 0}, {600, 150}, false).Press();
    // Four kinds of button gave one click each, and the silent one must add none.
    EXPECT_EQ(Players(sm, "btn-click"), 4);
}

TEST_F(SoundManagerTest, ButtonSoundWithoutManagerIsQuiet) {
    Object& o = Object::Create("Next");
    auto& button = o.AddComponent<Button>();
    o.AddComponent<ButtonSound>().soundId = "btn-click";
    Log::Capture capture;
    // With no sound manager in the scene the press has nothing to play through, and not even a log
    // line is expected.
    button.Press();
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace Tessary

namespace Tessary {
namespace {

// Points the application's data path at a folder named after the process id, so that test
// processes running side by side do not share a save file.
class SoundSaveTest : public SoundManagerTest {
protected:
    void SetUp() override {
        SoundManagerTest::SetUp();
        previous = Application::persistentDataPath();
        folder = std::filesystem::temp_directory_path() / ("glyphfall-sound-save-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(Application::SetPersistentDataPath(folder));
    }
    void TearDown() override {
        // The engine is down before the old path returns, so a save made while it shuts down
        // cannot land in the restored folder.
        SoundManagerTest::TearDown();
        Application::SetPersistentDataPath(previous);
        std::filesystem::remove_all(folder);
    }
    // A file that can't be opened reads as an empty string, so a missing save shows up as a failed
    // search.
    static std::string FileText(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path previous, folder;
};

TEST_F(SoundSaveTest, SwitchesSurviveARestartThroughTheSaveFile) {
    // Created before the sound manager in both runs, so it is already there when that one wakes.
    Object::Create("Saves").AddComponent<SaveManager>();
    SoundManager& sm = Make();
    Engine::Step(Engine::kHeadlessStep);
    sm.SetSoundTypeOnOff(SoundType::Music, false);  // saves at once
    // Read with no frame stepped since the switch, so the write has to happen inside the call
    // itself.
    EXPECT_NE(FileText(folder / "save.json").find(R"("sound_manager":{"is_music_on":false,"is_sound_effects_on":true})"),
              std::string::npos)
        << FileText(folder / "save.json");

    Engine::Shutdown();
    Object::Create("Saves").AddComponent<SaveManager>();
    // Make is given no record here, so music being off can only have come from the file.
    SoundManager& again = Make();
    // Still before any frame: the saved switches must be in place by the time Make returns, or the
    // music loop would start on the next step.
    EXPECT_FALSE(again.IsMusicOn());
    EXPECT_TRUE(again.IsSoundEffectsOn());
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Players(again, "music"), 0);
}

}  // namespace
}  // namespace Tessary
