/*
 * Checks that a live LogCapture sees a logged error with its level in front, and that a Result
 * holds either a value or an error.
 */
#include "engine/log.h"

#include <gtest/gtest.h>

#include "engine/result.h"

TEST(Log, CaptureCollectsLinesWithLevel) {
    wb::LogCapture capture;
    wb::logError(wb::str("level ", 12, " broken"));
    EXPECT_TRUE(capture.contains("error: level 12 broken"));
}

TEST(Result, HoldsValueOrError) {
    wb::Result<int> good = 5;
    wb::Result<int> bad = wb::Error{"nope"};
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 5);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "nope");
}
