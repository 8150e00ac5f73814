#pragma once
// Simple particle bursts: Play emits `burstCount` particles from the object's position with
// random directions and speeds; they fall under gravity, shrink and fade over their lifetime.
// Positions are in the object's local space; the back end draws them as tinted sprites.

#include <cstdint>
#include <vector>

#include "platform/engine/graphic.h"

namespace Tessary {

class ParticleSystem : public Component {
public:
    struct Particle {
        Vec2 position, velocity;
        float age = 0, lifetime = 1, size = 20, rotation = 0, spin = 0;
        Color color;
    };

    SpritePtr sprite;  // null: round dots
    int burstCount = 30;
    float lifetime = 1.0f;
    float speedMin = 300, speedMax = 900;
    float sizeMin = 16, sizeMax = 36;
    float gravity = -1400;  // units per second squared, y-up
    std::vector<Color> colors{Color::White()};
    bool playOnEnable = false;
    std::uint32_t seed = 0;  // 0: a different burst every time

    void Play();
    void Emit(int count);
    void Stop() { particles_.clear(); }
    bool isPlaying() const { return !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }

    void OnEnable() override;
    void Update() override;

private:
    float Random01();
    std::vector<Particle> particles_;
    std::uint32_t state_ = 0;
};

}  // namespace Tessary
