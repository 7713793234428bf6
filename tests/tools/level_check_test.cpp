// The level check: the content rules a level file can break while the reader accepts it, the numbers of
// the difficulty table, and the checks along the map.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "tools/levels/level_rules.h"
#include "tools/levels/level_table.h"

namespace {

using namespace wb::levels;

// Tests the two halves of the level tool. The fixture loads the real item catalogue, then small
// level texts and the shipped levels are passed through checkLevelRules(), which returns its
// problems as sentences. The LevelTable tests need no content: they parse single runs, summarise
// several into LevelStats, and give such rows to checkCurve(). That function returns messages
// about stretches of the map and writes problems of a single level into its row.
class LevelRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto items = wb::loadItemCatalogueFile(std::string(WB_CONTENT_DIR) + "/items.json");
        // Ends the setup on failure, since the next line takes the value out of the result.
        ASSERT_TRUE(items) << items.error();
        wb::ItemCatalogue::setItems(std::move(*items));
    }
    void TearDown() override { wb::LevelData::resetToInitialValues(); }
};

std::string level(const std::string& head, const std::string& rows) {
    return head + rows;
}

TEST_F(LevelRulesTest, BrokenRulesAreNamed) {
    const std::string top = "MODE 0\nSIZE 11/3\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 100/200/300\n";
    const std::string round = "MODE 1\nSIZE 11/11\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 100/200/300\n";
    const std::string pets = "MODE 2\nSIZE 11/2\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 100/200/300\n";
    struct Case {
        const char* what;
        std::string text;
        const char* problem;  // nullptr: no problem
    };
    // `problem` is a fragment looked for in the messages. Most bad cases differ from a good one in
    // a single detail: the top row loses its sixth item, or the 8 that counts as a creature
    // becomes a 1. Rows count from 0, so a 25 in the first row is on an even row and one in the
    // second row is not.
    const Case cases[] = {
        {"a good Top level", level(top, "1 1 2 2 3 3 0 0 0 0 0\n1 2 3 1 2 3 1 2 3 1 2\n"), nullptr},
        {"five items in the top row", level(top, "1 1 2 2 3 0 0 0 0 0 0\n1 2 3 1 2 3 1 2 3 1 2\n"),
         "exactly six"},
        {"stars that do not rise",
         level("MODE 0\nSIZE 11/2\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 300/200/400\n",
               "1 1 2 2 3 3 0 0 0 0 0\n"),
         "must rise"},
        {"no moves",
         level("MODE 2\nSIZE 11/2\nLIMIT 0/0\nCOLOR LIMIT 3\nSTARS 1/2/3\n", "8 1 1 0 0 0 0 0 0 0 0\n"),
         "at least 1"},
        {"creatures to free", level(pets, "8 1 1 2 2 0 0 0 0 0 0\n"), nullptr},
        {"no creature", level(pets, "1 1 1 2 2 0 0 0 0 0 0\n"), "at least one creature"},
        {"a wheel centred on an odd row",
         level(round, "0 0 0 1 1 2 0 0 0 0 0\n0 0 0 1 25 2 0 0 0 0 0\n0 0 0 1 2 2 0 0 0 0 0\n"), "even row"},
        {"a wheel centred on an even row", level(round, "0 0 0 1 25 2 0 0 0 0 0\n0 0 0 1 2 0 0 0 0 0 0\n"),
         nullptr},
        {"a stone beside the centre piece", level(round, "0 0 0 1 25 24 0 0 0 0 0\n0 0 0 1 2 0 0 0 0 0 0\n"),
         "cannot pop"},
        {"a chain below the centre piece", level(round, "0 0 0 1 25 2 0 0 0 0 0\n0 0 0 18 2 0 0 0 0 0 0\n"),
         "cannot pop"},
        {"two centre pieces", level(round, "0 25 0 1 25 2 0 0 0 0 0\n"), "one centre piece"},
        {"a file the reader refuses", "MODE 7\n", "MODE"},
    };
    for (const Case& c : cases) {
        const auto problems = checkLevelRules(c.text, "Levels/test");
        if (!c.problem) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems.front());
            continue;
        }
        ASSERT_FALSE(problems.empty()) << c.what;
        // A broken text may yield several problems in any order, so the expected one may be any of
        // them.
        bool named = false;
        for (const auto& p : problems) named = named || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << problems.front();
    }
}

TEST_F(LevelRulesTest, EveryShippedLevelKeepsTheRules) {
    // Runs until the first number without a file. The check on the way out demands that levels 1
    // to 12 exist; without it, a missing content folder would pass with nothing checked.
    for (int n = 1;; ++n) {
        auto text = wb::contentTextLoader(WB_CONTENT_DIR)(wb::LevelData::levelPath(n));
        if (!text) {
            EXPECT_GT(n, 12) << "the shipped levels end early";
            break;
        }
        for (const auto& p : checkLevelRules(*text, wb::LevelData::levelPath(n))) ADD_FAILURE() << p;
    }
}

TEST(LevelTable, RunsSummarised) {
    ASSERT_FALSE(parseRun("not json"));
    // Valid JSON is not enough: a run that lacks its other fields is refused as well.
    ASSERT_FALSE(parseRun(R"({"level": 1})"));
    auto run = parseRun(R"({"level":3,"result":"won","shots":9,"score":6810,"stars":3,"powerups":2})");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->shots, 9);
    EXPECT_EQ(run->powerups, 2);

    const std::vector<wb::levels::Run> mixed = {{"won", 10, 3000, 3, 1, ""},
                                                {"won", 20, 2000, 2, 0, ""},
                                                {"lost", 30, 900, 1, 0, ""},
                                                {"won", 14, 2500, 2, 3, ""}};
    // Of 30 moves the wins used 10, 20 and 14, leaving 20, 10 and 16; the lost run is not counted.
    LevelStats s = summarise(5, 30, mixed);
    EXPECT_DOUBLE_EQ(s.winRate, 0.75);
    EXPECT_DOUBLE_EQ(s.medianMovesLeft, 16.0) << "moves left of the wins: 20, 16, 10";
    // Here the lost run does count: 900, 2000, 2500 and 3000 have their middle at 2250, while the
    // wins alone would give 2500.
    EXPECT_DOUBLE_EQ(s.medianScore, 2250.0);
    // Index 0 is the share of runs with at least one star, index 2 with three. The lost run earned
    // one star, so the first share is 4 of 4, then 3 of 4, then 1 of 4.
    EXPECT_DOUBLE_EQ(s.starRate[0], 1.0);
    EXPECT_DOUBLE_EQ(s.starRate[1], 0.75);
    EXPECT_DOUBLE_EQ(s.starRate[2], 0.25);
    EXPECT_TRUE(s.problems.empty());

    LevelStats never = summarise(6, 30, {{"lost", 30, 900, 1, 0, ""}, {"unfinished", 3, 0, 0, 0, ""}});
    EXPECT_DOUBLE_EQ(never.difficulty, 100.0);
    EXPECT_EQ(never.problems.size(), 2u) << "never won, no third star";

    // Only the order is checked, not the figure: a win with 22 of 25 moves left must rate easier
    // than the mixed runs.
    LevelStats easy = summarise(1, 25, {{"won", 3, 9000, 3, 0, ""}});
    EXPECT_LT(easy.difficulty, s.difficulty);
}

TEST(LevelTable, FlatStretchesAndEarlyLevelsAreCaught) {
    // Rows are numbered from level 1 and share one win rate, so a test varies the difficulty
    // alone.
    auto table = [](std::vector<double> difficulty, double winRate = 1.0) {
        std::vector<LevelStats> t;
        for (std::size_t i = 0; i < difficulty.size(); ++i) {
            LevelStats s;
            s.level = static_cast<int>(i) + 1;
            s.runs = 4;
            s.winRate = winRate;
            s.difficulty = difficulty[i];
            t.push_back(s);
        }
        return t;
    };
    auto waves = table({5, 20, 8, 30, 10, 40, 12});
    EXPECT_TRUE(checkCurve(waves).empty());

    // Levels 3 to 8 stay between 10 and 12, six in a row, with 20 before and 30 after them. The
    // next table has only five such levels, 2 to 6, and passes.
    auto flat = table({5, 20, 10, 11, 12, 10, 11, 12, 30});
    auto messages = checkCurve(flat);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("levels 3 to 8"), std::string::npos) << messages[0];

    auto fiveFlat = table({5, 10, 11, 12, 10, 11, 30});
    EXPECT_TRUE(checkCurve(fiveFlat).empty()) << "five levels in a band are allowed";

    auto hard = table({5, 30, 10}, 0.1);
    // The difficulties rise and fall enough, so the win rate is what fails: 0.1 is under the 0.2
    // asked for before level 30. The finding is read from the level's own row, which is why the
    // returned messages are ignored.
    checkCurve(hard, 5, 3.0, 30, 0.2);
    EXPECT_FALSE(hard[0].problems.empty()) << "a win rate of 10 % before level 30";
}

}  // namespace
