/*
 * Plays one clip for its object at the moment PlayType selects. Each entry point checks for its
 * own type and then shares BeginPlay, whose routine waits out the delay and stores the id the
 * manager returns. StopPlay and OnDisable use that id to stop the clip.
 */
#include "ui/sound_zand_play_audio.h"

#include "ui/sound_zand_manager.h"

namespace Tessary {

void ZandPlayAudio::Awake() {
    if (PlayType == PlayTypes::OnCreated) BeginPlay();
}

void ZandPlayAudio::Start() {
    if (PlayType == PlayTypes::OnStarted) BeginPlay();
}

void ZandPlayAudio::OnEnable() {
    if (PlayType == PlayTypes::OnActivated) BeginPlay();
}

void ZandPlayAudio::StartPlay() {
    if (PlayType == PlayTypes::Trigger) BeginPlay();
}

void ZandPlayAudio::BeginPlay() { routine_ = StartRoutine(PlayRoutine()); }

Routine ZandPlayAudio::PlayRoutine() {
    if (PlayDelay > 0) co_await WaitSeconds(PlayDelay);
    _audioClipId = ZandSoundManager::Instance()->StartPlay(AudioClip, AudioType, Loop, Volume, &transform(), nullptr);
}

void ZandPlayAudio::StopPlay() {
    if (_audioClipId < 0) return;
    routine_.Stop();
    ZandSoundManager::Instance()->StopPlay(_audioClipId, FadeOutSeconds);
    // Clearing the id makes a following StopPlay or OnDisable do nothing.
    _audioClipId = -1;
}

void ZandPlayAudio::OnDisable() {
    if (_audioClipId < 0) return;
    routine_.Stop();
    // The manager may already be gone when the scene is torn down; stop through the package.
    ZandSoundManager::StopAudio(_audioClipId, FadeOutSeconds);
    _audioClipId = -1;
}

}  // namespace Tessary
