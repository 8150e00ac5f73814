/*
 * Plays clips through the audio manager and follows them by the ids it hands out: an id finds its
 * audio until the clip ends or is stopped, and afterwards the lookup gives null. Time passes only
 * through engine steps, so the durations are exact and nothing waits for real playback. The
 * manager is a single shared instance, which is why it is reset around each test and the device
 * opened anew. Loading, fading, pausing and running without a device are covered as well.
 */
#include "platform/audio/audio_manager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/audio/audio_source.h"
#include "sdl_fixture.h"
#include "support/temp_folder.h"

namespace Tessary {
namespace {

// The dummy audio driver: a real mixer with nothing to hear.
class AudioManagerTest : public Testing::SdlTest {
protected:
    void SetUp() override {
        SdlTest::SetUp();
        // The instance is shared by the whole process, so sounds and volumes left by an earlier
        // test are cleared before the device is opened.
        audio.Reset();
        ASSERT_TRUE(audio.OpenDevice());
    }
    void TearDown() override {
        audio.Reset();
        SdlTest::TearDown();
    }
    static std::filesystem::path Asset(const char* name) { return Application::assetsPath() / "sounds" / name; }

    AudioManager& audio = AudioManager::Instance();
    // Half a second long; the steps in the tests are chosen around that, such as 0.4 seconds to be
    // still playing and 0.6 to be over.
    AudioClipPtr blip = AudioClip::Silent("blip", 0.5f);
};

TEST_F(AudioManagerTest, ReadsTheLengthOfAClipFile) {
    struct Row {
        const char* file;
        float seconds;
    };
    for (const Row& row : {Row{"music.ogg", 8.0f}, Row{"coin.wav", 0.14f}}) {
        const auto clip = AudioClip::Load(Asset(row.file));
        ASSERT_TRUE(clip->IsLoaded()) << row.file;
        EXPECT_NEAR(clip->length(), row.seconds, 0.01f) << row.file;
        EXPECT_NE(clip->Chunk(), nullptr) << row.file;
    }
    // Without a device only the headers are read.
    const auto seconds = AudioClip::OggVorbisSeconds(Asset("music.ogg"));
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 8.0f, 0.01f);
    // A file that is not Ogg Vorbis yields no value instead of a wrong length.
    EXPECT_FALSE(AudioClip::OggVorbisSeconds(Asset("coin.wav")));
}

TEST_F(AudioManagerTest, ShippedClipsAreStoredAtTheMixersRate) {
    for (const auto& entry : std::filesystem::directory_iterator(Application::assetsPath() / "sounds")) {
        const auto& file = entry.path();
        if (file.extension() == ".wav") {
            SDL_AudioSpec format{};
            Uint8* buffer = nullptr;
            Uint32 bytes = 0;
            ASSERT_TRUE(SDL_LoadWAV(file.string().c_str(), &format, &buffer, &bytes)) << file;
            // Only the format is needed, so the samples are released before the check.
            SDL_FreeWAV(buffer);
            EXPECT_EQ(format.freq, AudioManager::kRate) << file;
        } else if (file.extension() == ".ogg") {
            std::ifstream in(file, std::ios::binary);
            std::string head(64, '\0');
            in.read(head.data(), 64);
            // Byte 26 of an Ogg page holds the number of segment entries that follow the 27-byte
            // header, so the first packet starts after both. With one entry it starts at 28 and
            // the rate is at 40 to 43, within the 64 bytes read.
            const size_t packet = 27 + static_cast<unsigned char>(head[26]);
            int rate = 0;
            // The rate is stored lowest byte first: 0x44, 0xAC, 0, 0 would give 0x44 + 0xAC00 =
            // 44100.
            for (int i = 0; i < 4; ++i) rate |= static_cast<unsigned char>(head[packet + 12 + i]) << (8 * i);
            EXPECT_EQ(rate, AudioManager::kRate) << file;
        }
    }
}

TEST_F(AudioManagerTest, EachPlayGetsItsOwnIdUntilItsClipEnds) {
    const int a = audio.PlaySound(blip, 1, false, nullptr);
    const int b = audio.PlayUISound(blip, 1, false);
    const int m = audio.PlayMusic(blip, 1, true, false);
    EXPECT_NE(a, b);
    EXPECT_NE(b, m);
    ASSERT_NE(audio.GetAudio(a), nullptr);
    EXPECT_EQ(audio.GetAudio(b)->type(), AudioType::UiSound);
    Engine::StepSeconds(0.4f);
    EXPECT_NE(audio.GetAudio(a), nullptr);
    Engine::StepSeconds(0.2f);
    EXPECT_EQ(audio.GetAudio(a), nullptr);
    EXPECT_EQ(audio.GetAudio(b), nullptr);
    ASSERT_NE(audio.GetAudio(m), nullptr);  // looping
    // After 0.6 seconds the looping clip of 0.5 reports a time beyond its own length, so the time
    // is not wound back at the start of a loop.
    EXPECT_GT(audio.GetAudio(m)->time(), 0.5f);
}

TEST_F(AudioManagerTest, StopFadesOutOverItsFadeTime) {
    const int id = audio.PlayMusic(blip, 0.8f, true, false);
    Audio* music = audio.GetAudio(id);
    music->fadeOutSeconds = 1;
    music->Stop();
    Engine::StepSeconds(0.5f);
    ASSERT_NE(audio.GetAudio(id), nullptr);
    // Halfway through a one-second fade half of the volume is left: 0.8 * 0.5 = 0.4. The audio is
    // looked up by id again because it is gone once the fade ends, here after 1.05 seconds.
    EXPECT_NEAR(audio.GetAudio(id)->EffectiveVolume(), 0.4f, 0.03f);
    Engine::StepSeconds(0.55f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);

    const int now = audio.PlayMusic(blip, 1, true, false);
    audio.GetAudio(now)->Stop();  // no fade time: at once
    EXPECT_EQ(audio.GetAudio(now), nullptr);
}

TEST_F(AudioManagerTest, GlobalMusicVolumeScalesOnlyMusic) {
    const int music = audio.PlayMusic(blip, 0.5f, true, false);
    const int ui = audio.PlayUISound(blip, 0.5f, true);
    audio.SetGlobalMusicVolume(0.1f);
    EXPECT_FLOAT_EQ(audio.GlobalMusicVolume(), 0.1f);
    // The global volume multiplies the audio's own: 0.5 * 0.1 = 0.05. The interface sound keeps
    // its 0.5.
    EXPECT_FLOAT_EQ(audio.GetAudio(music)->EffectiveVolume(), 0.05f);
    EXPECT_FLOAT_EQ(audio.GetAudio(ui)->EffectiveVolume(), 0.5f);
}

TEST_F(AudioManagerTest, StopAllOfATypeLeavesTheOthers) {
    const int music = audio.PlayMusic(blip, 1, true, false);
    const int ui = audio.PlayUISound(blip, 1, true);
    audio.StopAll(AudioType::UiVoice);  // voices are interface sounds
    EXPECT_EQ(audio.GetAudio(ui), nullptr);
    EXPECT_NE(audio.GetAudio(music), nullptr);
}

TEST_F(AudioManagerTest, PausedAudiosAndApplicationPauseHoldTheClock) {
    const int id = audio.PlayUISound(blip, 1, false);
    audio.GetAudio(id)->Pause();
    // A full second is twice the clip's length, so the audio survives only if its clock stands
    // still. The same holds for the application pause below; the clip then ends after 0.6 seconds
    // of running time.
    Engine::StepSeconds(1);
    ASSERT_NE(audio.GetAudio(id), nullptr);
    audio.GetAudio(id)->Resume();
    audio.SetApplicationPaused(true);
    Engine::StepSeconds(1);
    ASSERT_NE(audio.GetAudio(id), nullptr);
    audio.SetApplicationPaused(false);
    Engine::StepSeconds(0.6f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);
}

TEST_F(AudioManagerTest, MissingOrDamagedClipNamesTheFileAndPlaysNothing) {
    const Tessary::Testing::TempFolder folder("audio");
    const auto damaged = folder.path() / "damaged-clip.wav";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the clip is loaded.
    std::ofstream(damaged) << "RIFF but not really a wave file";
    for (const auto& file : {std::filesystem::path("/nonexistent/lost-clip.wav"), damaged}) {
        Log::Capture capture;
        const auto clip = AudioClip::Load(file);
        EXPECT_TRUE(capture.Contains(LogLevel::Error, file.filename().string())) << file;
        EXPECT_FALSE(clip->IsLoaded());
        const int id = audio.PlayUISound(clip, 1, false);
        // A clip that failed to load still uses up an id, though nothing is found under it; a null
        // clip gets -1 instead. Callers cannot take a non-negative id as proof that something
        // plays.
        EXPECT_GE(id, 0);
        EXPECT_EQ(audio.GetAudio(id), nullptr);
        Engine::Step(Engine::kHeadlessStep);
    }
    EXPECT_EQ(audio.PlayUISound(nullptr, 1, false), -1);
}

TEST_F(AudioManagerTest, WithoutADeviceEverythingWorksSilently) {
    audio.CloseDevice();
    // Override priority is needed for the hint to win over a driver chosen in the environment.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
    {
        Log::Capture capture;
        EXPECT_FALSE(audio.OpenDevice());
        EXPECT_FALSE(audio.OpenDevice());
        // Two failed attempts give one warning, so trying again does not fill the log.
        EXPECT_EQ(capture.Count(LogLevel::Warning, "silent"), 1);
    }
    // The hint is process-wide and would make later tests fail to open a device. The device itself
    // stays closed for the rest of this test.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const auto clip = AudioClip::Load(Asset("coin.wav"));
    EXPECT_NEAR(clip->length(), 0.14f, 0.01f);  // read from the header without a mixer
    const int id = audio.PlayUISound(clip, 1, false);
    ASSERT_NE(audio.GetAudio(id), nullptr);
    // The clip of 0.14 seconds ends on time without a mixer, so the manager keeps its own clock.
    Engine::StepSeconds(0.2f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);
}

TEST_F(AudioManagerTest, AudioSourcePlaysAfterItsDelayAndStopsWithItsObject) {
    Object& o = Object::Create("Player");
    auto& source = o.AddComponent<AudioSource>();
    source.clip = blip;
    source.PlayDelayed(0.3f);
    // A source waiting out its delay already counts as playing, although it has no audio yet and
    // its id is -1.
    EXPECT_TRUE(source.isPlaying());
    Engine::StepSeconds(0.2f);
    EXPECT_EQ(source.audioId(), -1);
    // At 0.4 seconds the delay of 0.3 is over and the clip has been running for about 0.1, so it
    // is still there to be cut off by the deactivation.
    Engine::StepSeconds(0.2f);
    const int id = source.audioId();
    ASSERT_NE(audio.GetAudio(id), nullptr);
    o.SetActive(false);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_EQ(audio.GetAudio(id), nullptr);
}

}  // namespace
}  // namespace Tessary
