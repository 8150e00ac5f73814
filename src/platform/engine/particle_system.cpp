/*
 * Makes bursts of particles and moves them frame by frame. Emit appends to particles_ with values
 * drawn from Random01, so bursts can overlap; Update then ages, moves and removes them.
 */
#include "platform/engine/particle_system.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/engine/time.h"

namespace Tessary {

float ParticleSystem::Random01() {
    // Zero is the one state xorshift can never leave, so it doubles as "not seeded yet"; `| 1u`
    // keeps a random seed from being zero.
    if (state_ == 0) state_ = seed ? seed : std::random_device{}() | 1u;
    // xorshift32: cheap and good enough for confetti.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The low 24 bits fit a float exactly, so the result runs from 0 up to, but not including, 1.
    return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0x1000000);
}

void ParticleSystem::Play() { Emit(burstCount); }

void ParticleSystem::Emit(int count) {
    for (int i = 0; i < count; ++i) {
        Particle p;
        const float angle = Random01() * 6.2831853f;
        const float speed = speedMin + (speedMax - speedMin) * Random01();
        p.velocity = {std::cos(angle) * speed, std::sin(angle) * speed};
        p.lifetime = lifetime * (0.7f + 0.3f * Random01());
        p.size = sizeMin + (sizeMax - sizeMin) * Random01();
        p.spin = (Random01() - 0.5f) * 720;
        p.color = colors.empty() ? Color::White() : colors[static_cast<size_t>(Random01() * colors.size()) % colors.size()];
        particles_.push_back(p);
    }
}

void ParticleSystem::OnEnable() {
    if (playOnEnable) Play();
}

void ParticleSystem::Update() {
    const float dt = Time::deltaTime;
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity.y += gravity * dt;
        p.position += p.velocity * dt;
        p.rotation += p.spin * dt;
    }
    // Removal comes after ageing, so for the particles left age / lifetime stays below 1.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

}  // namespace Tessary
