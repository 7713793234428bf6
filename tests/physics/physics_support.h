/*
 * Each test builds objects through the fixture, advances the engine by frames or by physics steps,
 * then compares query results as lists of object names. Objects belong to the fixture's engine,
 * and the builders return references into it.
 */
#pragma once
// Helpers for physics tests: a headless engine with its physics world, and builders of collider objects.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "engine/physics.h"

namespace wbtest {

// Shorter than the 0.02 s physics step, so a frame runs one step at most and some run none: six
// frames give about five steps.
inline constexpr float kFrame = 1.f / 60.f;

class PhysicsTest : public ::testing::Test {
protected:
    wb::Engine engine;
    wb::PhysicsWorld& world = wb::physics();

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
    // Runs frames until exactly one more physics step has happened.
    void step() {
        // Counted from the current total, so frames already run by the test don't matter.
        uint64_t target = engine.time().fixedStepCount + 1;
        while (engine.time().fixedStepCount < target) engine.frame(kFrame);
        ASSERT_EQ(engine.time().fixedStepCount, target);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }

    // The position is local to the parent: {1, 0} under a parent scaled by 2 lands at x = 2.
    wb::Object& box(const std::string& name, wb::Vec2 pos, wb::Vec2 size = {1.f, 1.f}, int layer = 0,
                    wb::Object* parent = nullptr) {
        wb::Object& o = engine.createObject(name, parent);
        o.setLayer(layer);
        o.transform().setLocalPosition(pos);
        o.addComponent<wb::BoxCollider>(size);
        return o;
    }
    wb::Object& circle(const std::string& name, wb::Vec2 pos, float radius = 0.5f, int layer = 0,
                       wb::Object* parent = nullptr) {
        wb::Object& o = engine.createObject(name, parent);
        o.setLayer(layer);
        o.transform().setLocalPosition(pos);
        o.addComponent<wb::CircleCollider>(radius);
        return o;
    }
    wb::RigidBody& body(wb::Object& o, float gravityScale = 1.f) {
        auto& b = o.addComponent<wb::RigidBody>();
        b.setGravityScale(gravityScale);
        return b;
    }
};

// Keeps the order of the input, so comparisons depend on it; entries must not be null.
inline std::vector<std::string> names(const std::vector<wb::Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->object().name());
    return out;
}
inline std::vector<std::string> names(const std::vector<wb::RaycastHit>& hs) {
    std::vector<std::string> out;
    for (const auto& h : hs) out.push_back(h.object->name());
    return out;
}

}  // namespace wbtest
