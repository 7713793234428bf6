/*
 * Checks keyframe data by itself, with no engine or object. Tracks are filled with keys and
 * sampled at chosen times: numbers, vectors and colours blend between neighbouring keys, strings
 * step from one to the next. Clips are then built by chained calls and asked for their length and
 * their sorted events.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/animation.h"

namespace {

TEST(Track, InterpolatesBetweenKeysAndHoldsOutside) {
    wb::Track<float> track;
    track.add({1.f, 10.f});
    track.add({0.f, 0.f});  // added out of order
    track.add({3.f, 30.f});
    struct Case {
        float time, value;
    };
    const Case cases[] = {{-1.f, 0.f}, {0.f, 0.f},   {0.5f, 5.f}, {1.f, 10.f},
                          {2.f, 20.f}, {2.5f, 25.f}, {3.f, 30.f}, {9.f, 30.f}};
    // At 2 s the sample lies halfway between the keys at 1 s and 3 s, giving 20. Times outside the
    // keys return the nearest key's value.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(track.sample(c.time), c.value) << c.time;
}

TEST(Track, KeyAtTheSameTimeReplacesTheOldOne) {
    wb::Track<float> track;
    track.add({0.f, 0.f});
    track.add({1.f, 5.f});
    track.add({1.f, 8.f});
    ASSERT_EQ(track.keys().size(), 2u);
    EXPECT_FLOAT_EQ(track.sample(1.f), 8.f);
}

TEST(Track, SingleKeyIsConstant) {
    wb::Track<wb::Vec2> track;
    track.add({0.5f, {3.f, 4.f}});
    for (float t : {0.f, 0.5f, 2.f}) EXPECT_EQ(track.sample(t), (wb::Vec2{3.f, 4.f})) << t;
}

// The ease of a key shapes the way into it; the segment after it stays linear.
TEST(Track, EaseShapesTheSegmentArrivingAtItsKey) {
    wb::Track<float> track;
    track.add({0.f, 0.f});
    track.add({1.f, 100.f, wb::Ease::inQuad});
    track.add({2.f, 200.f});
    EXPECT_FLOAT_EQ(track.sample(0.5f), 100.f * wb::ease(wb::Ease::inQuad, 0.5f));
    EXPECT_LT(track.sample(0.5f), 50.f);
    // Halfway from 100 to 200 is 150: the ease on the key at 1 s no longer applies past it.
    EXPECT_FLOAT_EQ(track.sample(1.5f), 150.f);
    EXPECT_FLOAT_EQ(track.sample(1.f), 100.f);
}

TEST(Track, ColoursInterpolateEveryChannel) {
    wb::Track<wb::Color> track;
    track.add({0.f, {1.f, 0.f, 0.f, 1.f}});
    track.add({2.f, {0.f, 1.f, 0.5f, 0.f}});
    const wb::Color mid = track.sample(1.f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.g, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.25f);
    EXPECT_FLOAT_EQ(mid.a, 0.5f);
}

TEST(Track, SpriteTrackSteps) {
    wb::Track<std::string> track;
    track.add({0.f, "open"});
    track.add({1.f, "closed"});
    EXPECT_EQ(track.sample(0.f), "open");
    EXPECT_EQ(track.sample(0.999f), "open");
    EXPECT_EQ(track.sample(1.f), "closed");
    EXPECT_EQ(track.sample(5.f), "closed");
    // -1 means that no key has been reached yet.
    EXPECT_EQ(track.keyIndexAt(-0.5f), -1);
    EXPECT_EQ(track.keyIndexAt(1.f), 1);
}

TEST(AnimationClip, LengthIsGivenOrTheLastKeyOrEvent) {
    // A given length wins over an earlier last key; without one, the latest key or event on any
    // track decides. A negative length becomes 0.
    EXPECT_FLOAT_EQ(wb::AnimationClip("a", 2.f).positionKey(0.5f, {}).length(), 2.f);
    EXPECT_FLOAT_EQ(wb::AnimationClip("b").positionKey(0.5f, {}).colorKey(0.75f, {}).length(), 0.75f);
    EXPECT_FLOAT_EQ(wb::AnimationClip("c").spriteKey(0.25f, "x").event(1.5f, "done").length(), 1.5f);
    EXPECT_FLOAT_EQ(wb::AnimationClip("d").length(), 0.f);
    EXPECT_FLOAT_EQ(wb::AnimationClip("e", -3.f).length(), 0.f);
}

TEST(AnimationClip, EventsSortByTimeAndKeepTheirOrderAtOneTime) {
    wb::AnimationClip clip("c");
    // The two events at 0.5 are added on either side of the earlier one, so sorting has to keep
    // their relative order.
    clip.event(0.5f, "second").event(0.1f, "first").event(0.5f, "third");
    ASSERT_EQ(clip.events().size(), 3u);
    EXPECT_EQ(clip.events()[0].name, "first");
    EXPECT_EQ(clip.events()[1].name, "second");
    EXPECT_EQ(clip.events()[2].name, "third");
}

}  // namespace
