// Camera conversions between world units and screen pixels, with and without a window.
#include <gtest/gtest.h>

#include "presentation_support.h"

using namespace wb;

namespace {

// One camera is moved and resized for each case, and the viewport is passed in explicitly, so the
// conversions are checked without any graphics. Every point goes to pixels and back through the
// same viewport.
TEST(CameraTest, WorldAndScreenRoundTripForManyViewports) {
    Engine e;
    Object& o = e.createObject("Camera");
    auto& cam = o.addComponent<Camera>();
    struct Case {
        Vec2 cameraAt;
        float size;
        Rect viewport;
    };
    const Case cases[] = {
        {{0.f, 0.f}, 5.f, {0.f, 0.f, 1080.f, 1920.f}},
        {{1.5f, -2.f}, 6.4f, {230.f, 0.f, 540.f, 960.f}},  // pillarboxed
        {{-3.f, 7.f}, 0.5f, {0.f, 120.f, 540.f, 960.f}},   // letterboxed, zoomed in
    };
    const Vec2 points[] = {{0.f, 0.f}, {3.25f, -1.5f}, {-10.f, 20.f}, {0.001f, 0.002f}};
    for (const Case& c : cases) {
        o.transform().setPosition(c.cameraAt);
        cam.orthographicSize = c.size;
        for (Vec2 p : points) {
            Vec2 back = cam.screenToWorld(cam.worldToScreen(p, c.viewport), c.viewport);
            // The tolerance grows with the coordinate because float rounding does: 0.001 for
            // values up to 1, but 0.02 for y = 20.
            EXPECT_NEAR(back.x, p.x, 1e-3f * std::max(1.f, std::fabs(p.x)));
            EXPECT_NEAR(back.y, p.y, 1e-3f * std::max(1.f, std::fabs(p.y)));
        }
        // The camera's position is the viewport's centre; the top edge is orthographicSize above it.
        Vec2 centre = cam.worldToScreen(c.cameraAt, c.viewport);
        EXPECT_NEAR(centre.x, c.viewport.x + c.viewport.w / 2, 1e-3f);
        EXPECT_NEAR(centre.y, c.viewport.y + c.viewport.h / 2, 1e-3f);
        // Screen y grows downwards, so moving up in the world lowers it. In the third case world y
        // 7.5 must land on the viewport's top edge at 120.
        Vec2 top = cam.worldToScreen(c.cameraAt + Vec2{0.f, c.size}, c.viewport);
        EXPECT_NEAR(top.y, c.viewport.y, 1e-2f);
    }
}

TEST(CameraTest, WithoutGraphicsTheReferenceScreenIsUsed) {
    Engine e;
    auto& cam = e.createObject("Camera").addComponent<Camera>();
    cam.orthographicSize = 8.f;
    EXPECT_EQ(Camera::main(), &cam);
    // The view is twice orthographicSize high, 16 units over 1920 pixels, which gives 120 pixels
    // per unit.
    EXPECT_FLOAT_EQ(cam.pixelsPerUnit(), 1920.f / 16.f);
    // From the centre (540, 960), 4.5 units right add 540 pixels and 8 units up take away 960,
    // which is the top right corner.
    Vec2 s = cam.worldToScreen({4.5f, 8.f});
    EXPECT_NEAR(s.x, 1080.f, 1e-3f);
    EXPECT_NEAR(s.y, 0.f, 1e-3f);
    EXPECT_NEAR(cam.viewSize().x, 9.f, 1e-4f);
}

TEST(CameraTest, MainCameraIsTheFirstActiveEnabledOne) {
    Engine e;
    auto& first = e.createObject("A").addComponent<Camera>();
    auto& second = e.createObject("B").addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first);
    // An inactive object and a disabled component both take a camera out of the choice; with
    // neither left the answer is null, so callers must expect that.
    first.object().setActive(false);
    EXPECT_EQ(Camera::main(), &second);
    second.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST(CameraTest, PointerPositionsMapThroughTheGraphicsViewport) {
    Engine e;
    GraphicsOptions o;
    o.width = 1000;  // pillarboxed: the viewport is 540 wide starting at x = 230
    o.height = 960;
    auto g = makeHeadlessGraphics(e, o);
    ASSERT_TRUE(g.ok());
    auto& cam = e.createObject("Camera").addComponent<Camera>();
    cam.orthographicSize = 4.8f;  // 100 pixels per unit
    // No viewport is passed, so the one from the graphics applies. Its centre is (500, 480); 100
    // pixels right and 200 up are 1 and 2 units.
    Vec2 w = cam.screenToWorld({230.f + 270.f + 100.f, 480.f - 200.f});
    EXPECT_NEAR(w.x, 1.f, 1e-4f);
    EXPECT_NEAR(w.y, 2.f, 1e-4f);
}

}  // namespace
