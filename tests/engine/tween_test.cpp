/*
 * Starts tweens through an engine's tween manager, steps whole frames, then checks object state,
 * callback counts and the number of live tweens. Each engine is local to its test, so no tween
 * carries over to another. Callbacks capture test locals by reference, which works because those
 * locals outlive the frames being run.
 */
#include <gtest/gtest.h>

#include "engine_support.h"

namespace {

using wbtest::runFrames;

TEST(Tweens, EndExactlyAtTheTargetAndCallBackOnce) {
    wb::Engine e;
    auto& o = e.createObject("o");
    o.transform().setPosition({0.1f, 0.2f});
    int calls = 0;
    e.tweens().move(o, {1.234567f, -3.3f}, 0.37f).setEase(wb::Ease::outQuad).onComplete([&] { ++calls; });
    e.tweens().rotate(o, 90.f, 0.2f);
    e.tweens().scale(o, {2.f, 0.5f}, 0.25f);
    float value = 0.f;
    e.tweens().value(3.f, 7.f, 0.1f, [&](float v) { value = v; });
    runFrames(e, 10);
    EXPECT_GT(o.transform().position().x, 0.1f);
    EXPECT_LT(o.transform().position().x, 1.234567f);
    runFrames(e, 30);
    // Compared without tolerance: the last step has to store the target itself, since a sum of
    // per-frame steps could miss 1.234567 by rounding.
    EXPECT_EQ(o.transform().position(), (wb::Vec2{1.234567f, -3.3f}));
    EXPECT_EQ(o.transform().rotation(), 90.f);
    EXPECT_EQ(o.transform().localScale(), (wb::Vec2{2.f, 0.5f}));
    EXPECT_EQ(value, 7.f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(e.tweens().count(), 0u);
}

TEST(Tweens, DieWithTheirObjectWithoutCallingBack) {
    wb::Engine e;
    auto& o = e.createObject("o");
    int calls = 0;
    e.tweens().move(o, {5.f, 5.f}, 1.f).onComplete([&] { ++calls; });
    // This tween has no end of its own, so the zero count below can only come from the destruction
    // of its object.
    e.tweens().rotateForever(o, 90.f);
    runFrames(e, 5);
    e.destroy(o);
    runFrames(e, 80);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(e.tweens().count(), 0u);
}

TEST(Tweens, PathPassesThroughEveryWaypointAndEndsOnTheLast) {
    std::vector<wb::Vec2> pts{{0, 0}, {1, 2}, {3, 1}, {4, 4}};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // Four points make three segments over t from 0 to 1, so point i lies at i / 3; the second
        // point is at t = 1/3.
        wb::Vec2 p = wb::catmullRom(pts, static_cast<float>(i) / 3.f);
        EXPECT_NEAR(p.x, pts[i].x, 1e-5f);
        EXPECT_NEAR(p.y, pts[i].y, 1e-5f);
    }
    wb::Engine e;
    auto& o = e.createObject("o");
    e.tweens().movePath(o, {{1, 2}, {3, 1}, {4, 4}}, 0.5f);
    runFrames(e, 31);
    EXPECT_EQ(o.transform().position(), (wb::Vec2{4, 4}));
}

TEST(Tweens, CompletionMayStartTheNextTweenAndKillWorks) {
    wb::Engine e;
    auto& o = e.createObject("o");
    int second = 0;
    // The callback starts a tween while the manager is finishing another, so the manager must
    // accept additions in the middle of an update.
    e.tweens().move(o, {1, 0}, 0.1f).onComplete([&] {
        e.tweens().move(o, {1, 1}, 0.1f).onComplete([&] { ++second; });
    });
    auto killed = e.tweens().move(e.createObject("p"), {9, 9}, 0.2f);
    killed.kill();
    EXPECT_FALSE(killed.alive());
    runFrames(e, 20);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(o.transform().position(), (wb::Vec2{1, 1}));
    EXPECT_EQ(e.find("p")->transform().position(), (wb::Vec2{0, 0}));
}

TEST(Tweens, EasingCurvesStartAtZeroAndEndAtOne) {
    for (auto ez : {wb::Ease::linear, wb::Ease::inQuad, wb::Ease::outQuad, wb::Ease::inOutQuad, wb::Ease::outCubic,
                    wb::Ease::inOutCubic, wb::Ease::outBack, wb::Ease::outElastic, wb::Ease::inSine,
                    wb::Ease::outSine, wb::Ease::inOutSine}) {
        EXPECT_NEAR(wb::ease(ez, 0.f), 0.f, 1e-6f);
        EXPECT_NEAR(wb::ease(ez, 1.f), 1.f, 1e-6f);
    }
}

}  // namespace
