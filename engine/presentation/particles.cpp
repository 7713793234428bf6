/*
 * Emits particles, ages and moves them in update(), and marks the scene changed so that they are
 * redrawn. play() resets the state and sends out a burst or sparkle at once, while a trail leaves
 * the emitting to update(). The random numbers come from one state that play() seeds, so the same
 * seed gives the same sequence.
 */
#include "engine/particles.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/presentation/registry.h"

namespace wb {

// Copies the settings but not the live particles, the random state or the emission progress, so a
// copy does not continue the original's run.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o),
      preset(o.preset),
      count(o.count),
      duration(o.duration),
      lifetime(o.lifetime),
      speed(o.speed),
      speedJitter(o.speedJitter),
      startSize(o.startSize),
      endSize(o.endSize),
      startColor(o.startColor),
      endColor(o.endColor),
      gravity(o.gravity),
      sprite(o.sprite),
      sortingLayer(o.sortingLayer),
      orderInLayer(o.orderInLayer),
      playOnEnable(o.playOnEnable),
      autoDestroy(o.autoDestroy),
      seed(o.seed) {}

void ParticleSystem::applyPreset(ParticlePreset p) {
    preset = p;
    switch (p) {
        case ParticlePreset::burst:
            count = 24, duration = 0.f, lifetime = 0.6f, speed = 3.f, speedJitter = 1.5f;
            startSize = 0.25f, endSize = 0.05f, gravity = {0.f, -6.f}, sprite = "@disc";
            break;
        case ParticlePreset::sparkle:
            count = 12, duration = 0.f, lifetime = 0.9f, speed = 0.8f, speedJitter = 0.6f;
            startSize = 0.18f, endSize = 0.f, gravity = {0.f, 0.5f}, sprite = "@circle";
            break;
        // For a trail, count is a rate, here 40 a second, and a duration of 0 lets it emit until
        // stop() or onDisable().
        case ParticlePreset::trail:
            count = 40, duration = 0.f, lifetime = 0.4f, speed = 0.3f, speedJitter = 0.2f;
            startSize = 0.2f, endSize = 0.02f, gravity = {0.f, 0.f}, sprite = "@disc";
            break;
    }
}

float ParticleSystem::random01() {
    // xorshift32: small, fast and reproducible from the seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The upper 24 bits fit a float exactly, which keeps the result below 1.
    return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::emit(int n) {
    Vec2 origin = transform().position();
    for (int i = 0; i < n; ++i) {
        float angle = random01() * 2.f * kPi;
        // Speed 0.8 with jitter 0.6 gives 0.2 to 1.4; a jitter larger than the speed is cut at 0
        // rather than reversing the direction.
        float v = std::max(0.f, speed + (random01() * 2.f - 1.f) * speedJitter);
        Particle p;
        p.position = origin;
        if (preset == ParticlePreset::sparkle) {
            // Sparkles appear around the centre, not all at one point.
            float r = random01() * 0.4f;
            p.position += Vec2{std::cos(angle), std::sin(angle)} * r;
        }
        p.velocity = Vec2{std::cos(angle), std::sin(angle)} * v;
        // A lifetime of 0.4 gives 0.3 to 0.5 seconds; the lower bound keeps colorAt() and sizeAt()
        // from dividing by zero.
        p.life = std::max(0.01f, lifetime * (0.75f + 0.5f * random01()));
        particles_.push_back(p);
    }
}

void ParticleSystem::play() {
    particles_.clear();
    // Xorshift stays at zero once there, so a seed of 0 is replaced.
    state_ = seed ? seed : 0x9E3779B9u;
    elapsed_ = carry_ = 0.f;
    emitting_ = true;
    if (preset != ParticlePreset::trail) {
        emit(count);
        emitting_ = false;
    }
    detail::markChanged();
}

void ParticleSystem::stop() { emitting_ = false; }

Color ParticleSystem::colorAt(const Particle& p) const { return Color::lerp(startColor, endColor, clamp01(p.age / p.life)); }

float ParticleSystem::sizeAt(const Particle& p) const { return lerp(startSize, endSize, clamp01(p.age / p.life)); }

void ParticleSystem::awake() { serial_ = detail::nextSerial(); }

void ParticleSystem::onEnable() {
    detail::track(detail::registry().particles, this);
    if (playOnEnable) play();
}

void ParticleSystem::onDisable() {
    detail::untrack(detail::registry().particles, this);
    particles_.clear();
    emitting_ = false;
}

void ParticleSystem::update() {
    float dt = object().engine().time().deltaTime;
    // Tested before the removal below, so the frame in which the last particle dies still counts
    // as changed.
    if (!particles_.empty() || emitting_) detail::markChanged();
    for (auto& p : particles_) {
        p.age += dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
    if (emitting_) {
        elapsed_ += dt;
        // At 40 a second and 0.02 s a frame, carry_ grows by 0.8: the first frame emits none, the
        // second reaches 1.6, emits one and carries 0.6 on.
        carry_ += dt * static_cast<float>(count);
        int n = static_cast<int>(carry_);
        carry_ -= static_cast<float>(n);
        emit(n);
        if (duration > 0.f && elapsed_ >= duration) emitting_ = false;
    }
    if (autoDestroy && hasStopped()) wb::destroy(object());
}

}  // namespace wb
