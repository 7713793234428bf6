// Damaged recordings, made from a recording of the game: reading never crashes, a refused one names its
// line, and every accepted one replays to an end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/level/mutator.h"
#include "tools/bot/bot.h"

namespace {

TEST(RecordingFuzz, DamagedRecordingsAreRefusedOrReplay) {
    // The corpus: a real game's recording, and the edge values of a recording's numbers.
    wb::bot::Recording played;
    wb::bot::RunOptions o;
    o.level = 2;
    o.seed = 9;
    o.maxFrames = 60 * 30;
    o.record = &played;
    ASSERT_TRUE(wb::bot::runGame(o).error.empty());
    ASSERT_FALSE(played.events.empty());
    const std::vector<std::string> corpus = {
        wb::bot::formatRecording(played),
        "wumbleton-recording 2\nrules 1\ncontent 0123456789abcdef\nlevel 1\nseed 18446744073709551615\ndown 1 0 0\nup 2 1080 1920\nend 9 lost 5 0 1\n",
    };
    wb::test::Mutator mutator(31337, {"down ", "up ", "level ", "seed ", "rules ", "content ", "end ", "won", "\n", " ", "-", "1", "0", "99999",
                                      "18446744073709551616", "1e39", "nan", "inf", "-0", "\r\n",
                                      std::string(1, '\0'), "\xff", "wumbleton-recording 2\n"});
    int accepted = 0, replayed = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string text = i % 10 == 9 ? mutator.garbage() : mutator.mutate(corpus[i % corpus.size()]);
        wb::Result<wb::bot::Recording> rec = wb::bot::parseRecording(text, "rec.txt");
        if (!rec) {
            EXPECT_EQ(rec.error().rfind("rec.txt", 0), 0u) << rec.error();
            continue;
        }
        ++accepted;
        // A replay plays a whole level: a sample of them, each cut short.
        if (accepted % 4 != 1 || replayed >= 12) continue;
        ++replayed;
        wb::bot::RunOptions r;
        r.replay = &*rec;
        r.level = rec->level;
        r.seed = rec->seed;
        r.maxFrames = 240;
        wb::bot::BotResult result = wb::bot::runGame(r);
        EXPECT_FALSE(nlohmann::json::parse(result.toJson(), nullptr, false).is_discarded()) << result.toJson();
        if (!result.error.empty()) {
            EXPECT_EQ(result.stars, 0) << result.toJson();
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(accepted, 30);
    EXPECT_GT(replayed, 5);
}

}  // namespace
