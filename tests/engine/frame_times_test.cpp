// The engine's count of frame wall times: percentiles from its steps, the longest frame kept exactly, long
// frames past the last step still counted, and every engine frame counted.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/time.h"

namespace {

TEST(FrameTimes, GiveTheMedianThePercentileAndTheLongest) {
    wb::FrameTimes t;
    EXPECT_EQ(t.median(), 0.0);
    EXPECT_EQ(t.longest(), 0.0);
    // 98 frames of 1 ms, one of 5 ms, one of 250 ms (past the last step).
    for (int i = 0; i < 98; ++i) t.add(1.0);
    t.add(5.0);
    t.add(250.0);
    EXPECT_EQ(t.count(), 100u);
    struct Case {
        double share, atMost, atLeast;
    };
    const Case cases[] = {{0.5, 1.0 + wb::FrameTimes::kStepMs, 1.0},
                          {0.98, 1.0 + wb::FrameTimes::kStepMs, 1.0},
                          {0.99, 5.0 + wb::FrameTimes::kStepMs, 5.0},
                          {1.0, 250.0, 250.0},
                          {0.0, 1.0 + wb::FrameTimes::kStepMs, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        EXPECT_LE(t.percentile(c.share), c.atMost + 1e-9);
        EXPECT_GE(t.percentile(c.share), c.atLeast - 1e-9);
    }
    EXPECT_EQ(t.longest(), 250.0);
    t.add(-3.0);  // a clock that went back counts as nothing
    EXPECT_EQ(t.count(), 101u);
    t.reset();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.percentile(0.99), 0.0);
}

TEST(FrameTimes, CountEveryFrameTheEngineRuns) {
    wb::Engine e;
    for (int i = 0; i < 7; ++i) e.frame(1.f / 60.f);
    EXPECT_EQ(e.frameTimes().count(), 7u);
    EXPECT_GE(e.frameTimes().longest(), e.frameTimes().median());
    e.frameTimes().reset();
    e.frame(1.f / 60.f);
    EXPECT_EQ(e.frameTimes().count(), 1u);
}

}  // namespace
