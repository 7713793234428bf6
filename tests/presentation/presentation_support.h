#pragma once
// Helpers for presentation tests: a headless engine with offscreen graphics and the fixture art folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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

// A presentation engine with a canvas, and interface elements placed on it in reference pixels.
class UiFixture : public PresentationTest {
protected:
    UiFixture() {
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<wb::Canvas>();
    }
    // An element centred at `center` (reference pixels from the canvas's lower left) of `size`.
    wb::Object& element(const char* name, wb::Vec2 center, wb::Vec2 size, wb::Object* parent = nullptr) {
        wb::Object& o = engine.createObject(name, parent ? parent : canvas);
        auto& rt = o.addComponent<wb::RectTransform>();
        rt.setAnchor({0.f, 0.f});
        rt.setPosition(center);
        rt.setSize(size);
        return o;
    }
    // Reference pixels -> screen pixels of the offscreen surface.
    wb::Vec2 screen(wb::Vec2 ref) {
        wb::Rect v = graphics->viewport();
        float s = v.h / wb::kReferenceResolution.y;
        return {v.x + ref.x * s, v.y + (wb::kReferenceResolution.y - ref.y) * s};
    }
    wb::Object* canvas = nullptr;
};

// Tests that draw with the fixture art alone (no engine of their own).
class FixtureArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb::clearArtDirectories();
        wb::addArtDirectory(kFixtures);
    }
    void TearDown() override { wb::clearArtDirectories(); }
};

// The pixels whose colour channels differ between two frames of one size (alpha is what the surface
// keeps, not what is seen), and the first of them (top row first).
inline long differingPixels(const wb::Image& a, const wb::Image& b, int& firstX, int& firstY) {
    long differ = 0;
    firstX = firstY = -1;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
            if (a.rgba[at] != b.rgba[at] || a.rgba[at + 1] != b.rgba[at + 1] ||
                a.rgba[at + 2] != b.rgba[at + 2]) {
                if (differ++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    }
    return differ;
}

inline bool near(wb::Color a, wb::Color b, float tol = 0.06f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
           std::fabs(a.a - b.a) <= tol;
}

inline std::string describe(wb::Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

// Two runs of the same frames, pixel for pixel: the same count and sizes, no frame empty, and no pixel
// that differs (the first one found is named, with what each run drew there).
inline void expectSameFrames(const std::vector<wb::Image>& reference, const std::vector<wb::Image>& other,
                             const char* referenceName, const char* otherName) {
    ASSERT_EQ(reference.size(), other.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const wb::Image& a = reference[i];
        const wb::Image& b = other[i];
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        int x = -1, y = -1;
        const long differ = differingPixels(a, b, x, y);
        EXPECT_EQ(differ, 0) << "frame " << i << ": first differing pixel at " << x << ", " << y << ": "
                             << describe(a.pixel(x, y)) << " " << referenceName << ", "
                             << describe(b.pixel(x, y)) << " " << otherName;
    }
}

}  // namespace wbtest
