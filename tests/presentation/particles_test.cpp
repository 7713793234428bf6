// Particle systems: reproducible from their seed, stopping and destroying themselves.
#include <gtest/gtest.h>

#include "engine/particles.h"
#include "presentation_support.h"

using namespace wb;

namespace {

// Runs particle systems on a headless engine, stepping frames of 1/60 s and then reading their
// particles and state. The tests share spawn(), which sets position and seed before play(), since
// a burst puts out its particles at once and would otherwise miss them. A test that changes
// settings afterwards calls play() again so that they take effect.
class ParticlesTest : public wbtest::PresentationTest {
protected:
    ParticleSystem& spawn(ParticlePreset preset, uint32_t seed, Vec2 at = {}) {
        Object& o = engine.createObject("Fx");
        o.transform().setPosition(at);
        auto& p = o.addComponent<ParticleSystem>(preset);
        p.seed = seed;
        p.play();
        return p;
    }
};

TEST_F(ParticlesTest, SameSeedSameEffectOtherSeedOtherEffect) {
    auto& a = spawn(ParticlePreset::burst, 42);
    auto& b = spawn(ParticlePreset::burst, 42);
    auto& c = spawn(ParticlePreset::burst, 43);
    frames(10);
    ASSERT_EQ(a.aliveCount(), b.aliveCount());
    ASSERT_GT(a.aliveCount(), 0u);
    bool allSame = true, anyDifferent = false;
    for (std::size_t i = 0; i < a.aliveCount(); ++i) {
        allSame = allSame && a.particles()[i].position == b.particles()[i].position;
        // The other seed may leave fewer particles alive, so c is read only within its own count.
        if (i < c.aliveCount()) anyDifferent = anyDifferent || !(a.particles()[i].position == c.particles()[i].position);
    }
    EXPECT_TRUE(allSame);
    EXPECT_TRUE(anyDifferent);
}

TEST_F(ParticlesTest, BurstStopsAfterItsLifetimeAndCanDestroyItsObject) {
    auto& keep = spawn(ParticlePreset::burst, 1);
    auto& gone = spawn(ParticlePreset::burst, 2);
    gone.autoDestroy = true;
    Ref<Object> goneObject(gone.object());
    EXPECT_FALSE(keep.hasStopped());
    EXPECT_EQ(keep.aliveCount(), static_cast<std::size_t>(keep.count));
    // Allows for lifetimes up to a quarter over the nominal one; a lifetime of 1 s would give 75 +
    // 3 = 78 frames.
    float longest = keep.lifetime * 1.25f;
    frames(static_cast<int>(longest * 60.f) + 3);
    EXPECT_TRUE(keep.hasStopped());
    EXPECT_FALSE(goneObject) << "auto-destroyed once stopped";
    EXPECT_TRUE(keep.object().activeInHierarchy());
}

TEST_F(ParticlesTest, ParticlesFallWithGravityAndFade) {
    auto& p = spawn(ParticlePreset::burst, 5);
    // Starting from rest, 12 frames (0.2 s) at -10 give a fall of about 0.2, well past the -0.1
    // checked below.
    p.speed = p.speedJitter = 0.f;
    p.gravity = {0.f, -10.f};
    p.play();
    frames(12);
    for (const auto& part : p.particles()) {
        EXPECT_LT(part.position.y, -0.1f);
        EXPECT_LT(p.colorAt(part).a, 1.f);
        EXPECT_LT(p.sizeAt(part), p.startSize);
    }
}

TEST_F(ParticlesTest, TrailEmitsOverItsDurationWhereTheObjectWas) {
    auto& t = spawn(ParticlePreset::trail, 9);
    t.duration = 0.5f;
    t.count = 60;  // per second
    t.speed = t.speedJitter = 0.f;
    t.play();
    // 20 frames last a third of a second, inside the 0.5 s of emission, and carry the object 2
    // units.
    for (int i = 0; i < 20; ++i) {
        t.transform().translate({0.1f, 0.f});
        frames();
    }
    EXPECT_TRUE(t.isEmitting());
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& part : t.particles()) {
        minX = std::min(minX, part.position.x);
        maxX = std::max(maxX, part.position.x);
    }
    EXPECT_GT(maxX - minX, 0.5f) << "the trail is spread along the path";
    frames(60);
    EXPECT_TRUE(t.hasStopped());
}

TEST_F(ParticlesTest, InactiveSystemKeepsNothingAlive) {
    auto& p = spawn(ParticlePreset::sparkle, 3);
    p.object().setActive(false);
    EXPECT_TRUE(p.hasStopped());
}

}  // namespace
