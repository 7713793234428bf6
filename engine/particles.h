#pragma once
// ParticleSystem: small CPU particle effects in world space, drawn among the sprites by sorting layer and order.
//
// A system emits `count` particles at once (burst, sparkle) or over `duration` seconds (trail), each living
// `lifetime` seconds, leaving the object's position in a random direction at `speed` world units per second
// (plus or minus `speedJitter`), pulled by `gravity`, shrinking from `startSize` to `endSize` and fading
// from `startColor` to `endColor`. Randomness comes from the system's own generator, seeded by `seed`, so the
// same seed gives the same effect. A trail leaves its particles where they were born, so moving the object
// draws a trail. With `autoDestroy` the object is destroyed once the system has stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace wb {

enum class ParticlePreset { burst, sparkle, trail };

class ParticleSystem : public Component {
public:
    ParticleSystem() = default;
    explicit ParticleSystem(ParticlePreset kind) { applyPreset(kind); }
    ParticleSystem(const ParticleSystem& o);

    // Sets every field below to the preset's values (colours stay).
    void applyPreset(ParticlePreset kind);

    ParticlePreset preset = ParticlePreset::burst;
    int count = 24;              // burst, sparkle: particles at once; trail: particles per second
    float duration = 0.f;        // trail: seconds of emission (0 = until stop())
    float lifetime = 0.6f;       // seconds
    float speed = 3.f;           // world units per second
    float speedJitter = 1.f;
    float startSize = 0.25f, endSize = 0.05f;  // world units
    Color startColor = Color::white();
    Color endColor = {1.f, 1.f, 1.f, 0.f};
    Vec2 gravity{0.f, -6.f};     // world units per second squared
    std::string sprite = "@disc";
    std::string sortingLayer = "Effects";
    int orderInLayer = 0;
    bool playOnEnable = true;
    bool autoDestroy = false;
    uint32_t seed = 1;

    void play();   // starts again from the beginning
    void stop();   // emits no more; live particles finish
    bool isEmitting() const { return emitting_; }
    // Nothing is emitted any more and no particle is alive.
    bool hasStopped() const { return !emitting_ && particles_.empty(); }
    std::size_t aliveCount() const { return particles_.size(); }

    struct Particle {
        Vec2 position, velocity;
        float age = 0.f, life = 1.f;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    Color colorAt(const Particle& p) const;
    float sizeAt(const Particle& p) const;
    uint64_t creationSerial() const { return serial_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void emit(int n);
    float random01();

    std::vector<Particle> particles_;
    bool emitting_ = false;
    float elapsed_ = 0.f, carry_ = 0.f;
    uint32_t state_ = 1;
    uint64_t serial_ = 0;
};

}  // namespace wb
