// Every shipped level played by the bot, recorded and replayed: the replay is the same game (result, score,
// stars, shots, frames and the field as it ends), and every run comes to an end within its frames. The
// levels are tests of their own so that ctest runs them side by side; the runs that once never ended
// (a fire burn on the last move, a shot stopped against a cell the bot's looking had switched on) or
// parted from their recording are kept as cases beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/resources.h"
#include "tools/bot/bot.h"

namespace {

constexpr int kShippedLevels = 120;
constexpr uint64_t kMaxFrames = 60 * 60 * 6;

struct LevelRun {
    int level;
    uint64_t seed;
};

void recordAndReplay(const LevelRun& run) {
    SCOPED_TRACE("level " + std::to_string(run.level) + " seed " + std::to_string(run.seed));
    wb::bot::Recording rec;
    wb::bot::RunOptions o;
    o.level = run.level;
    o.seed = run.seed;
    o.maxFrames = kMaxFrames;
    o.record = &rec;
    const wb::bot::BotResult played = wb::bot::runGame(o);
    ASSERT_EQ(played.error, "");
    EXPECT_NE(played.result, "unfinished") << "the level never ended: " << played.toJson();

    // Through the text form, as a file carries it.
    wb::Result<wb::bot::Recording> back = wb::bot::parseRecording(wb::bot::formatRecording(rec), "rec");
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(*back, rec);
    wb::bot::RunOptions r;
    r.level = back->level;
    r.seed = back->seed;
    r.maxFrames = kMaxFrames;
    r.replay = &*back;
    const wb::bot::BotResult replayed = wb::bot::runGame(r);
    ASSERT_EQ(replayed.error, "");
    EXPECT_EQ(wb::bot::replayMismatch(*back, replayed), "");
    EXPECT_EQ(replayed.result, played.result);
    EXPECT_EQ(replayed.score, played.score);
    EXPECT_EQ(replayed.stars, played.stars);
    EXPECT_EQ(replayed.shots, played.shots);
    EXPECT_EQ(replayed.frames, played.frames);
    EXPECT_EQ(replayed.fieldState, played.fieldState);
}

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, EndsAndReplaysExactly) {
    for (uint64_t seed : {uint64_t{1}, uint64_t{2}}) recordAndReplay(LevelRun{GetParam(), seed});
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryLevel, ::testing::Range(1, kShippedLevels + 1));

TEST(EveryLevel, TheRangeCoversTheShippedLevels) {
    const std::filesystem::path levels = wb::Resources::defaultContentDir() / "Levels";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(levels)) files += entry.path().extension() == ".txt";
    EXPECT_EQ(files, kShippedLevels) << "the level range above follows the shipped levels";
}

// Runs that once never ended, and runs whose replay once parted from the recording after the prediction
// had switched cells' colliders on and off (a shape made again changes the order of later contacts).
TEST(EveryLevel, RunsThatOnceNeverEndedOrPartedEndAndReplay) {
    for (const LevelRun& run : {LevelRun{87, 30}, LevelRun{92, 10}, LevelRun{92, 21}, LevelRun{55, 57},
                                LevelRun{100, 16}, LevelRun{60, 10}, LevelRun{104, 13}})
        recordAndReplay(run);
}

}  // namespace
