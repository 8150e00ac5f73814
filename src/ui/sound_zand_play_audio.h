#pragma once
// A clip attached to a scene object, played through ZandSoundManager when the object is
// created, starts or becomes active, or when StartPlay is called (Trigger). Deactivation or
// StopPlay stops it, fading out over FadeOutSeconds.

#include "platform/engine/component.h"
#include "platform/audio/audio_manager.h"

namespace Tessary {

class ZandPlayAudio : public Component {
public:
    enum class PlayTypes { OnCreated = 1, OnStarted = 2, OnActivated = 3, Trigger = 4 };

    AudioClipPtr AudioClip;
    Tessary::AudioType AudioType = Tessary::AudioType::Sound;
    PlayTypes PlayType = PlayTypes::OnStarted;
    bool Loop = false;
    float PlayDelay = 0;
    float Volume = 1;
    float FadeOutSeconds = 0;

    void StartPlay();
    void StopPlay();
    int AudioClipId() const { return _audioClipId; }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void BeginPlay();
    Routine PlayRoutine();

    int _audioClipId = -1;
    RoutineHandle routine_;
};

}  // namespace Tessary
