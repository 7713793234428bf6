#pragma once
// Helpers for presentation tests: a headless engine with offscreen graphics and the fixture art folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/ui.h"

namespace wbtest {

inline const std::filesystem::path kFixtures =
    std::filesystem::path(WB_CONTENT_DIR).parent_path() / "tests" / "presentation" / "fixtures";

inline constexpr float kFrame = 1.f / 60.f;

// A headless engine whose graphics draw every changed frame offscreen, with the fixture art available.
class PresentationTest : public ::testing::Test {
protected:
    explicit PresentationTest(int width = 270, int height = 480) {
        wb::clearArtDirectories();
        wb::addArtDirectory(kFixtures);
        wb::GraphicsOptions o;
        o.width = width;
        o.height = height;
        o.drawHeadlessFrames = true;
        auto g = wb::makeHeadlessGraphics(engine, o);
        EXPECT_TRUE(g.ok());
        graphics = g.ok() ? *g : nullptr;
    }
    ~PresentationTest() override { wb::clearArtDirectories(); }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine.frame(kFrame);
    }
    void pointer(wb::InputEvent::Type type, wb::Vec2 at) { engine.input().queue({type, at}); }
    void press(wb::Vec2 at) { pointer(wb::InputEvent::Type::pointerDown, at); }
    void release(wb::Vec2 at) { pointer(wb::InputEvent::Type::pointerUp, at); }
    void move(wb::Vec2 at) { pointer(wb::InputEvent::Type::pointerMove, at); }

    wb::Camera& addCamera(float size = 5.f, wb::Color background = wb::Color::black()) {
        auto& c = engine.createObject("Camera").addComponent<wb::Camera>();
        c.orthographicSize = size;
        c.backgroundColor = background;
        return c;
    }

    wb::Engine engine;
    wb::Graphics* graphics = nullptr;
};

inline bool near(wb::Color a, wb::Color b, float tol = 0.06f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

inline std::string describe(wb::Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

}  // namespace wbtest
