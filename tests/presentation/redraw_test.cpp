// The "scene changed" signal: frames are drawn only when something visible changed.
#include <gtest/gtest.h>

#include "engine/particles.h"
#include "engine/sprite.h"
#include "presentation_support.h"

using namespace wb;

namespace {

// Steps a scene frame by frame and asks the graphics whether the last frame was drawn and whether
// anything is still animating. One test applies single changes to a still scene, the other starts
// a burst and a tween. Both first let the scene settle, so that a redraw can be put down to the
// change under test.
class RedrawTest : public wbtest::PresentationTest {};

TEST_F(RedrawTest, OnlyVisibleChangesCauseARedraw) {
    addCamera();
    Object& ball = engine.createObject("Ball");
    auto& sprite = ball.addComponent<SpriteRenderer>("solid_red");
    Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<Canvas>();
    Object& label = engine.createObject("Label", &canvas);
    label.addComponent<RectTransform>();
    auto& text = label.addComponent<UiText>("Score 0");
    // Has a transform but nothing to draw, so moving it must not count as a visible change.
    Object& idle = engine.createObject("NotDrawn");

    frames();
    EXPECT_TRUE(graphics->drewLastFrame()) << "the first frame draws";
    frames();
    EXPECT_FALSE(graphics->drewLastFrame()) << "a still scene does not redraw";

    struct Case {
        const char* what;
        std::function<void()> change;
        bool redraws;
    };
    // The order matters, as each case builds on the scene left by those before it: the repeated
    // tint needs the first one, the world is empty only once the ball is hidden, and the last text
    // case ends on the "Score 10" set earlier.
    const std::vector<Case> cases = {
        {"moving a sprite", [&] { ball.transform().translate({0.1f, 0.f}); }, true},
        {"moving its parent", [&] {
             static Object* parent = nullptr;
             if (!parent) {
                 parent = &engine.createObject("Parent");
                 ball.setParent(parent);
                 // Uses up the redraw that reparenting may cause, so that the check sees only the
                 // parent's move.
                 frames();
             }
             parent->transform().translate({0.f, 0.1f});
         }, true},
        {"tinting a sprite", [&] { sprite.setColor({1.f, 1.f, 1.f, 0.5f}); }, true},
        {"setting the same tint again", [&] { sprite.setColor({1.f, 1.f, 1.f, 0.5f}); }, false},
        {"changing a text", [&] { text.setText("Score 10"); }, true},
        {"moving an object that draws nothing", [&] { idle.transform().translate({1.f, 1.f}); }, false},
        {"moving the camera", [&] { Camera::main()->transform().translate({0.f, 1.f}); }, true},
        {"changing the camera's size", [&] { Camera::main()->orthographicSize = 3.f; }, true},
        {"moving an element of the interface", [&] { label.getComponent<RectTransform>()->setPosition({5.f, 5.f}); }, true},
        {"hiding the ball's object", [&] { ball.setActive(false); }, true},
        // Marked as changed, yet the picture comes out the same: it is not drawn.
        {"moving the camera over an empty world", [&] { Camera::main()->transform().translate({0.f, 1.f}); }, false},
        {"setting a text to what it shows", [&] { text.setText("Score 1"); text.setText("Score 10"); }, false},
        {"asking for it", [] { requestRedraw(); }, true},
    };
    for (const Case& c : cases) {
        c.change();
        frames();
        EXPECT_EQ(graphics->drewLastFrame(), c.redraws) << c.what;
        // A second frame without a change must not draw, which also hands the next case a still
        // scene.
        frames();
        EXPECT_FALSE(graphics->drewLastFrame()) << "still again after " << c.what;
    }
}

TEST_F(RedrawTest, RunningParticlesAndTweensKeepTheScreenAnimating) {
    addCamera();
    frames(2);
    EXPECT_FALSE(graphics->animating());
    Object& fx = engine.createObject("Fx");
    auto& ps = fx.addComponent<ParticleSystem>(ParticlePreset::burst);
    frames();
    EXPECT_TRUE(graphics->drewLastFrame());
    EXPECT_TRUE(graphics->animating());
    // With the frame above this makes 81 frames, 1.35 s, by which time the burst must have run
    // out.
    frames(80);
    EXPECT_TRUE(ps.hasStopped());
    frames(2);
    EXPECT_FALSE(graphics->animating());
    Object& mover = engine.createObject("Mover");
    engine.tweens().move(mover, {1.f, 0.f}, 0.5f);
    // No frame has run since the tween was started: a pending tween alone must count as animating.
    EXPECT_TRUE(graphics->animating());
}

}  // namespace
