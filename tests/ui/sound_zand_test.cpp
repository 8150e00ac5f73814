/*
 * Drives the sound manager and the play-on-event component on the engine's stepped clock, then
 * reads the outcome back from the shared AudioManager: which sounds still exist, their effective
 * volumes and the global music volume. Both managers come from Instance(), so the fixture resets
 * the audio around each test and takes one engine step before any sound is requested. Sounds are
 * followed by the id StartPlay returns, with -1 meaning that nothing plays. Timed checks sit a
 * little before and a little after the moment a clip, delay or fade should end.
 */
#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/audio/audio_manager.h"
#include "support/engine_fixture.h"
#include "ui/sound_zand_play_audio.h"
#include "ui/sound_zand_manager.h"

namespace Tessary {
namespace {

class ZandSoundTest : public Testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        audio.Reset();
        manager = ZandSoundManager::Instance();
        Engine::Step(Engine::kHeadlessStep);  // it starts and captures the music volume
    }
    void TearDown() override {
        EngineTest::TearDown();
        // Reset comes last so that sounds touched during the base teardown are cleared as well.
        audio.Reset();
    }
    AudioManager& audio = AudioManager::Instance();
    ZandSoundManager* manager = nullptr;
    // The lengths set the timings below: 30 seconds outlast each test's steps, while 2.5 and 0.5
    // seconds can run out within one.
    AudioClipPtr song = AudioClip::Silent("song", 30);
    AudioClipPtr voice = AudioClip::Silent("voice", 2.5f);
    AudioClipPtr blip = AudioClip::Silent("blip", 0.5f);
};

TEST_F(ZandSoundTest, VoiceDucksTheMusicForItsLength) {
    const int music = manager->StartPlay(song, AudioType::Music, true, 1, nullptr, nullptr);
    ASSERT_GE(music, 0);
    const int said = manager->StartPlay(voice, AudioType::UiVoice, false, 1, nullptr, nullptr);
    ASSERT_GE(said, 0);
    // UiVoice matters in the request, where it causes the ducking; the audio it starts carries the
    // type UiSound.
    EXPECT_EQ(audio.GetAudio(said)->type(), AudioType::UiSound);
    EXPECT_FLOAT_EQ(audio.GetAudio(music)->EffectiveVolume(), 0.1f);
    // 2.4 s is just short of the 2.5 s voice, so the music is still ducked; the next 0.2 s reach
    // 2.6 s and the volume must be back.
    Engine::StepSeconds(2.4f);
    EXPECT_FLOAT_EQ(audio.GlobalMusicVolume(), 0.1f);
    Engine::StepSeconds(0.2f);
    EXPECT_FALSE(manager->IsFadedOut());
    EXPECT_FLOAT_EQ(audio.GetAudio(music)->EffectiveVolume(), 1.0f);
}

TEST_F(ZandSoundTest, StoppingAllUiSoundsEndsTheDucking) {
    manager->StartPlay(voice, AudioType::UiVoice, false, 1, nullptr, nullptr);
    manager->StopAllUISounds();
    // No engine step lies between the stop and these checks, so the ducking must end and the voice
    // must be gone within the call itself.
    EXPECT_FALSE(manager->IsFadedOut());
    EXPECT_FLOAT_EQ(audio.GlobalMusicVolume(), 1.0f);
    EXPECT_EQ(audio.AliveCount(), 0u);
}

TEST_F(ZandSoundTest, BlockedOrEmptyRequestsGiveMinusOne) {
    manager->CanPlayMusic = false;
    EXPECT_EQ(manager->StartPlay(song, AudioType::Music, true, 1, nullptr, nullptr), -1);
    EXPECT_GE(manager->StartPlay(blip, AudioType::Sound, false, 1, nullptr, nullptr), 0);
    // One flag governs all three non-music types, just as CanPlayMusic left the blip above alone.
    manager->CanPlaySfx = false;
    for (AudioType t : {AudioType::Sound, AudioType::UiSound, AudioType::UiVoice})
        EXPECT_EQ(manager->StartPlay(blip, t, false, 1, nullptr, nullptr), -1);
    EXPECT_FALSE(manager->IsFadedOut());  // a blocked voice does not duck
    // With both flags on again, the -1 below can only be due to the null clip.
    manager->CanPlayMusic = manager->CanPlaySfx = true;
    EXPECT_EQ(manager->StartPlay(nullptr, AudioType::UiSound, false, 1, nullptr, nullptr), -1);
}

TEST_F(ZandSoundTest, FinishedCallbackAfterTheClipsLengthAndNeverForLoops) {
    int finished = 0;
    manager->StartPlay(blip, AudioType::UiSound, false, 1, nullptr, [&] { ++finished; });
    // Adding 100 makes a wrong call from the loop stand out: the count would be 101 or more
    // instead of 1.
    manager->StartPlay(blip, AudioType::UiSound, true, 1, nullptr, [&] { finished += 100; });
    Engine::StepSeconds(0.4f);
    EXPECT_EQ(finished, 0);
    Engine::StepSeconds(0.2f);
    EXPECT_EQ(finished, 1);
    Engine::StepSeconds(2);
    EXPECT_EQ(finished, 1);
}

TEST_F(ZandSoundTest, StopPlayFadesOutAndIgnoresNegativeIds) {
    const int id = manager->StartPlay(song, AudioType::Music, true, 1, nullptr, nullptr);
    // A refused StartPlay returns -1, so callers may hand that id straight back; the music must
    // play on.
    manager->StopPlay(-1, 0);
    manager->StopPlay(id, 1);
    // Halfway through the one-second fade the sound still exists, but quieter; 0.6 leaves some
    // room above an even fade's 0.5. At 1.1 s it is gone.
    Engine::StepSeconds(0.5f);
    ASSERT_NE(audio.GetAudio(id), nullptr);
    EXPECT_LT(audio.GetAudio(id)->EffectiveVolume(), 0.6f);
    Engine::StepSeconds(0.6f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);
}

TEST_F(ZandSoundTest, PositionedSoundTakesItsSourcePosition) {
    Object& o = Object::Create("Bird");
    o.transform().anchoredPosition = {300, 100};
    const int id = manager->StartPlay(blip, AudioType::Sound, false, 1, &o.transform(), nullptr);
    EXPECT_FLOAT_EQ(audio.GetAudio(id)->position().x, 300);
}

class ZandPlayAudioTest : public ZandSoundTest {
protected:
    // Returns the speaker still inactive, so that every field is set before its creation, start or
    // activation can trigger playing. The caller must activate the object.
    ZandPlayAudio& Attach(ZandPlayAudio::PlayTypes type, float delay = 0) {
        Object& o = Object::Create("Speaker");
        o.SetActive(false);
        auto& p = o.AddComponent<ZandPlayAudio>();
        p.AudioClip = song;
        p.AudioType = AudioType::Music;
        p.PlayType = type;
        p.PlayDelay = delay;
        p.Loop = true;
        // This is why the tests below step 0.6 s after a stop before they expect the audio to be
        // gone.
        p.FadeOutSeconds = 0.5f;
        return p;
    }
};

TEST_F(ZandPlayAudioTest, PlaysWhenItsMomentComesAfterTheDelay) {
    for (auto type : {ZandPlayAudio::PlayTypes::OnCreated, ZandPlayAudio::PlayTypes::OnStarted,
                      ZandPlayAudio::PlayTypes::OnActivated}) {
        ZandPlayAudio& p = Attach(type, 0.25f);
        p.GetObject().SetActive(true);
        // The delay is 0.25 s: nothing may play at 0.15 s, and the sound must exist by 0.4 s.
        Engine::StepSeconds(0.15f);
        EXPECT_EQ(p.AudioClipId(), -1) << static_cast<int>(type);
        Engine::StepSeconds(0.25f);
        EXPECT_NE(audio.GetAudio(p.AudioClipId()), nullptr) << static_cast<int>(type);
        p.GetObject().Destroy();
        Engine::Step(Engine::kHeadlessStep);
    }
}

TEST_F(ZandPlayAudioTest, TriggerPlaysOnlyWhenAsked) {
    ZandPlayAudio& p = Attach(ZandPlayAudio::PlayTypes::Trigger);
    p.GetObject().SetActive(true);
    Engine::StepSeconds(0.5f);
    EXPECT_EQ(p.AudioClipId(), -1);
    p.StartPlay();
    Engine::StepFrames(2);
    // Keep a copy: the component's own id returns to -1 after the stop, and the old one is needed
    // to ask whether the audio has ended.
    const int id = p.AudioClipId();
    ASSERT_NE(audio.GetAudio(id), nullptr);
    p.StopPlay();
    Engine::StepSeconds(0.6f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);
    EXPECT_EQ(p.AudioClipId(), -1);
}

TEST_F(ZandPlayAudioTest, DeactivatingFadesItOut) {
    ZandPlayAudio& p = Attach(ZandPlayAudio::PlayTypes::OnActivated);
    p.GetObject().SetActive(true);
    Engine::StepFrames(2);
    const int id = p.AudioClipId();
    ASSERT_GE(id, 0);
    p.GetObject().SetActive(false);
    // Deactivation does not cut the sound: it outlives its speaker's active state and fades over
    // FadeOutSeconds.
    ASSERT_NE(audio.GetAudio(id), nullptr);
    EXPECT_TRUE(audio.GetAudio(id)->IsFadingOut());
    Engine::StepSeconds(0.6f);
    EXPECT_EQ(audio.GetAudio(id), nullptr);
}

}  // namespace
}  // namespace Tessary
