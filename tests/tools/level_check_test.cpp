// The level check: the content rules a level file can break while the reader accepts it, the numbers of
// the difficulty table, and the checks along the map.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/log.h"
#include "tests/support/temp_dir.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "tools/levels/level_rules.h"
#include "tools/levels/level_set.h"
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
    ASSERT_FALSE(parseRun(R"({"level": 1})"));
    auto run = parseRun(R"({"level":3,"result":"won","shots":9,"score":6810,"stars":3,"powerups":2})");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->shots, 9);
    EXPECT_EQ(run->powerups, 2);

    const std::vector<wb::levels::Run> mixed = {{"won", 10, 3000, 3, 1, ""},
                                                {"won", 20, 2000, 2, 0, ""},
                                                {"lost", 30, 900, 3, 0, ""},
                                                {"won", 14, 2500, 1, 3, ""}};
    LevelStats s = summarise(5, 30, mixed);
    EXPECT_DOUBLE_EQ(s.winRate, 0.75);
    EXPECT_DOUBLE_EQ(s.medianMovesLeft, 16.0) << "moves left of the wins: 20, 16, 10";
    EXPECT_DOUBLE_EQ(s.medianScore, 2250.0);
    // The stars of the wins only: the lost run's three stars count for nothing.
    EXPECT_DOUBLE_EQ(s.starRate[0], 1.0);
    EXPECT_DOUBLE_EQ(s.starRate[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.starRate[2], 1.0 / 3.0);
    EXPECT_TRUE(s.problems.empty());

    EXPECT_EQ(s.fewestWinShots, 10);
    EXPECT_EQ(s.starsOfFewest, 3);

    LevelStats lostStars = summarise(7, 30, {{"lost", 30, 9000, 3, 0, ""}, {"won", 20, 900, 1, 0, ""}});
    EXPECT_DOUBLE_EQ(lostStars.starRate[2], 0.0);
    ASSERT_EQ(lostStars.problems.size(), 1u) << "a third star reached only in a lost run is never reached";

    LevelStats never = summarise(6, 30, {{"lost", 30, 900, 1, 0, ""}, {"unfinished", 3, 0, 0, 0, ""}});
    EXPECT_DOUBLE_EQ(never.difficulty, 100.0);
    EXPECT_EQ(never.problems.size(), 2u) << "never won, no third star";

    LevelStats easy = summarise(1, 25, {{"won", 3, 9000, 3, 0, ""}});
    EXPECT_LT(easy.difficulty, s.difficulty);
}

TEST(LevelTable, FlatStretchesAndEarlyLevelsAreCaught) {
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

    auto flat = table({5, 20, 10, 11, 12, 10, 11, 12, 30});
    auto messages = checkCurve(flat);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("levels 3 to 8"), std::string::npos) << messages[0];

    auto fiveFlat = table({5, 10, 11, 12, 10, 11, 30});
    EXPECT_TRUE(checkCurve(fiveFlat).empty()) << "five levels in a band are allowed";

    auto hard = table({5, 30, 10}, 0.1);
    checkCurve(hard);
    EXPECT_FALSE(hard[0].problems.empty()) << "a win rate of 10 % before level 30";

    // From level 2 on, three stars in a handful of shots is a level that needs no thought.
    struct Quick {
        int level, fewest, stars;
        bool problem;
    };
    for (const Quick& q : {Quick{1, 3, 3, false}, Quick{2, 3, 3, true}, Quick{2, 4, 3, true}, Quick{2, 5, 3, false},
                           Quick{3, 4, 2, false}, Quick{30, 3, 3, false}}) {
        auto t = table({10.0});
        t[0].level = q.level;
        t[0].fewestWinShots = q.fewest;
        t[0].starsOfFewest = q.stars;
        checkCurve(t);
        EXPECT_EQ(!t[0].problems.empty(), q.problem) << "level " << q.level << ", " << q.fewest << " shots";
    }
}

TEST(LevelTable, WallsAreCaughtUnlessTheLevelIsABoss) {
    struct Case {
        const char* what;
        std::vector<double> winRates;
        std::set<int> bosses;
        int wallAt;  // the level that gets the problem; 0: none
    };
    const Case cases[] = {
        {"a gentle slope", {1.0, 0.9, 0.75, 0.6, 0.9}, {}, 0},
        {"a drop of exactly 35 points", {1.0, 0.65}, {}, 0},
        {"a drop of 40 points", {0.9, 0.95, 0.55}, {}, 3},
        {"the same drop onto a boss", {0.9, 0.95, 0.55}, {3}, 0},
        {"a boss elsewhere does not cover it", {0.9, 0.95, 0.55}, {2}, 3},
        {"a rise after a hard level is no wall", {0.2, 1.0, 0.8}, {}, 0},
    };
    for (const Case& c : cases) {
        std::vector<LevelStats> t;
        for (std::size_t i = 0; i < c.winRates.size(); ++i) {
            LevelStats s;
            s.level = static_cast<int>(i) + 31;  // past the early levels' own check
            s.runs = 20;
            s.winRate = c.winRates[i];
            s.difficulty = 10.0 * static_cast<double>(i % 2);
            t.push_back(s);
        }
        CurveRules rules;
        rules.bosses.clear();
        for (int b : c.bosses) rules.bosses.insert(b + 30);
        checkCurve(t, rules);
        for (const LevelStats& s : t) {
            const bool wall = !s.problems.empty() && s.problems.front().find("a wall") != std::string::npos;
            EXPECT_EQ(wall, s.level == c.wallAt + 30) << c.what << ", level " << s.level - 30;
        }
    }
}

// ---- the set as a whole ------------------------------------------------------------------------------------

const char* kTopHead = "MODE 0\nSIZE 11/3\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n";

// A Top level whose layout is `rows` (11 codes each, one line per row).
std::string topLevel(const std::string& rows) { return kTopHead + rows; }

const std::string kPlainA = "1 1 2 2 3 3 0 0 0 0 0\n1 2 3 1 2 3 1 2 3 1 2\n";
const std::string kPlainB = "1 0 2 0 3 0 1 0 2 0 3\n1 2 3 1 2 3 1 2 3 1 2\n";
// kPlainA's mirror image: the top row turned end to end, the odd row (ten cells shifted right) too.
const std::string kPlainAMirrored = "0 0 0 0 0 1 1 2 2 3 3\n1 2 3 1 2 3 1 2 3 1 2\n";
// The picture on screen turned: the odd row's cells 0-2 go to 7-9, half a cell to the right.
const std::string kSmall = "1 1 0 0 0 0 0 0 0 0 0\n1 1 1 0 0 0 0 0 0 0 0\n";
const std::string kSmallTurned = "0 0 0 0 0 0 0 0 0 1 1\n0 0 0 0 0 0 0 1 1 1 0\n";
const std::string kFireInB = "1 0 2 0 3 0 1 0 2 0 3\n1 2 3 1 14 3 1 2 3 1 2\n";
const std::string kShiftedOddRow = "1 1 2 2 3 3 0 0 0 0 0\n0 1 2 3 1 2 3 1 2 3 1\n";

class LevelSetTest : public LevelRulesTest {};

TEST_F(LevelSetTest, LayoutsAndCardsAcrossTheSet) {
    const Card aim{1, {"bounce", "drop", "boosts"}, "Aim.", ""};
    const Card fire2{2, {"fire"}, "Fire.", "powerup_fire"};
    const Card fire3{3, {"fire"}, "Fire.", "powerup_fire"};
    struct Case {
        const char* what;
        std::vector<std::string> rows;  // the layouts of levels 1, 2, ...
        std::vector<Card> cards;
        int level;           // the level with the problem (0: the whole set; -1: no problem at all)
        const char* problem;
    };
    const Case cases[] = {
        {"every layout its own", {kPlainA, kPlainB}, {aim}, -1, nullptr},
        {"a layout twice", {kPlainA, kPlainB, kPlainA}, {aim}, 3, "same layout as level 1"},
        {"a layout and its mirror image", {kPlainA, kPlainAMirrored}, {aim}, 2, "same layout as level 1"},
        {"a picture and the same picture turned on screen", {kSmall, kSmallTurned}, {aim}, 2, "same layout"},
        {"other colours on the same cells", {kPlainB, "2 0 3 0 1 0 2 0 3 0 1\n3 2 1 3 2 1 3 2 1 3 2\n"}, {aim}, 2,
         "same layout"},
        {"an odd row moved by one cell is another layout", {kPlainA, kShiftedOddRow}, {aim}, -1, nullptr},
        {"fire with its card", {kPlainA, kFireInB}, {aim, fire2}, -1, nullptr},
        {"fire with no card", {kPlainA, kFireInB}, {aim}, 2, "\"fire\" first shows here with no card"},
        {"fire taught a level late", {kPlainA, kFireInB, kShiftedOddRow}, {aim, fire3}, 2, "its card is on level 3"},
        {"a card on a word nobody knows", {kPlainA}, {aim, Card{1, {"gravity"}, "?", ""}}, 1, "no item or rule"},
        {"no card teaches the bounce", {kPlainA}, {Card{1, {"drop", "boosts"}, "", ""}}, 0, "\"bounce\""},
    };
    for (const Case& c : cases) {
        std::vector<LevelShape> shapes;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            std::string error;
            auto shape = readShape(static_cast<int>(i) + 1, topLevel(c.rows[i]), error);
            ASSERT_TRUE(shape) << c.what << ": " << error;
            shapes.push_back(*shape);
        }
        const auto problems = checkLevelSet(shapes, c.cards);
        if (c.level < 0) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.begin()->second.front();
            continue;
        }
        ASSERT_TRUE(problems.count(c.level)) << c.what;
        bool named = false;
        for (const auto& p : problems.at(c.level)) named = named || p.find(c.problem) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": " << problems.at(c.level).front();
        EXPECT_EQ(problems.size(), 1u) << c.what << ": only that level";
    }
}

TEST_F(LevelSetTest, WhatALevelShows) {
    struct Case {
        const char* what;
        std::string text;
        std::set<std::string> things;
    };
    const Case cases[] = {
        {"plain colours", topLevel(kPlainA), {}},
        {"every block",
         topLevel("7 24 26 27 18 23 0 0 0 0 0\n28 29 30 31 1 1 0 0 0 0 0\n"),
         {"random", "stone", "crate", "chain", "light", "cloud", "black_hole", "bug"}},
        {"creatures and the lamps",
         "MODE 2\nSIZE 11/2\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 1/2/3\nPOWERUPS 0/1/0/0\n8 1 1 15 0 0 0 0 0 0 0\n",
         {"creature", "grow", "lamps"}},
        {"a wheel", "MODE 1\nSIZE 11/10\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 1/2/3\nPOWERUPS 0/0/0/0\n"
                    "0 0 0 1 25 2 0 0 0 0 0\n0 0 0 1 2 0 0 0 0 0 0\n",
         {"wheel"}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto shape = readShape(4, c.text, error);
        ASSERT_TRUE(shape) << c.what << ": " << error;
        EXPECT_EQ(shape->things, c.things) << c.what;
    }
    std::string error;
    EXPECT_FALSE(readShape(4, "MODE 9\n", error));
    EXPECT_NE(error.find("Levels/4"), std::string::npos) << error;
}

TEST(LevelSetFiles, CardsAndBossesRead) {
    struct Case {
        const char* what;
        const char* json;
        const char* error;  // nullptr: reads
    };
    const Case cards[] = {
        {"a card", R"({"cards": [{"level": 2, "teaches": ["fire"], "text": "Fire.", "picture": "powerup_fire"}]})",
         nullptr},
        {"two cards on one level",
         R"({"cards": [{"level": 2, "teaches": [], "text": ""}, {"level": 2, "teaches": [], "text": ""}]})",
         "has a card already"},
        {"a picture that is no name", R"({"cards": [{"level": 3, "teaches": [], "text": "", "picture": 7}]})",
         "art name"},
        {"no list", R"({"card": []})", "\"cards\" list"},
        {"not json", "{", "\"cards\" list"},
        {"a level of text", R"({"cards": [{"level": "2", "teaches": [], "text": ""}]})", "card 1 needs"},
        {"a level out of range", R"({"cards": [{"level": 0, "teaches": [], "text": ""}]})", "out of range"},
        {"a number among the words", R"({"cards": [{"level": 3, "teaches": [4], "text": ""}]})", "words only"},
    };
    for (const Case& c : cards) {
        std::string error;
        const auto parsed = parseCards(c.json, error);
        EXPECT_EQ(parsed.has_value(), c.error == nullptr) << c.what;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
    std::string error;
    auto bosses = parseBosses(R"({"zones": [], "bosses": [10, 20]})", error);
    ASSERT_TRUE(bosses);
    EXPECT_EQ(*bosses, (std::set<int>{10, 20}));
    EXPECT_FALSE(parseBosses(R"({"bosses": [10, "x"]})", error));
    EXPECT_FALSE(parseBosses(R"({"bosses": [-3]})", error));
}

TEST_F(LevelSetTest, ShippedSetKeepsItsRules) {
    std::string error;
    std::ifstream in(std::string(WB_CONTENT_DIR) + "/cards.json");
    auto cards = parseCards({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, error);
    ASSERT_TRUE(cards) << error;
    std::vector<LevelShape> shapes;
    for (int n = 1;; ++n) {
        auto text = wb::contentTextLoader(WB_CONTENT_DIR)(wb::LevelData::levelPath(n));
        if (!text) break;
        auto shape = readShape(n, *text, error);
        ASSERT_TRUE(shape) << error;
        shapes.push_back(*shape);
    }
    for (const auto& [level, problems] : checkLevelSet(shapes, *cards)) {
        for (const auto& p : problems) ADD_FAILURE() << "level " << level << ": " << p;
    }
}


// ---- the tool itself, on a content folder of its own --------------------------------------------------------

namespace fs = std::filesystem;

struct ToolRun {
    int exit = -1;
    std::string out;
};

ToolRun runTool(const std::string& args) {
    ToolRun r;
    FILE* p = ::popen((std::string(WB_LEVELS_EXE) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = ::pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The shipped content with its level files and cards replaced.
class ContentFolder {
public:
    ContentFolder(const std::vector<std::string>& levels, const std::string& cards) {
        fs::copy(WB_CONTENT_DIR, dir_.path(), fs::copy_options::recursive);
        fs::remove_all(dir_.path() / "Levels");
        fs::create_directories(dir_.path() / "Levels");
        for (std::size_t i = 0; i < levels.size(); ++i)
            std::ofstream(dir_.path() / "Levels" / (std::to_string(i + 1) + ".txt")) << levels[i];
        std::ofstream(dir_.path() / "cards.json") << cards;
        std::ofstream(dir_.path() / "curve.json") << R"({"bosses": []})";
    }
    std::string path() const { return dir_.path().string(); }

private:
    wbtest::TempDir dir_{"wb_levels_content_"};
};

const char* kCards =
    R"({"cards": [{"level": 1, "teaches": ["creature", "bounce", "drop", "boosts"], "text": "Free them."}]})";
// One colour only: a single shot beside the blue bubbles frees the creature.
const std::string kOneShot = "MODE 2\nSIZE 11/2\nLIMIT 0/5\nCOLOR LIMIT 1\nSTARS 10/20/30\nPOWERUPS 0/0/0/0\n"
                             "1 8 1 0 0 0 0 0 0 0 0\n";
// Three creatures of three colours far apart and one move: no bot wins it.
const std::string kOneMove = "MODE 2\nSIZE 11/3\nLIMIT 0/1\nCOLOR LIMIT 3\nSTARS 10/20/30\nPOWERUPS 0/0/0/0\n"
                             "8 2 3 1 9 3 1 2 10 0 0\n2 3 1 2 3 1 2 3 1 2 0\n";

TEST(LevelTool, PlaysAndChecksTheContentItIsGiven) {
    struct Case {
        const char* what;
        std::vector<std::string> levels;
        std::string args;
        int exit;
        std::vector<std::string> says;
    };
    const std::string kLastSeeds = " --seeds 2 --jobs 2 --levels 1";
    const Case cases[] = {
        {"a level won in one shot", {kOneShot}, kLastSeeds, 0, {"| 1 | 5 | 2 | 100 % |"}},
        // The shipped level 1 is won on every seed: a table of lost runs comes from the folder's level.
        {"a level that cannot be won", {kOneMove}, kLastSeeds, 1, {"| 1 | 1 | 2 | 0 % |", "never won"}},
        {"two levels with one layout", {kOneShot, kOneShot}, " --rules-only", 1,
         {"level 2: the same layout as level 1"}},
        {"a level the reader refuses", {kOneShot, "MODE 7\n"}, " --rules-only", 1, {"level 2: Levels/2"}},
    };
    for (const Case& c : cases) {
        ContentFolder folder(c.levels, kCards);
        const ToolRun run = runTool("--content " + folder.path() + c.args);
        EXPECT_EQ(run.exit, c.exit) << c.what << ":\n" << run.out;
        for (const std::string& s : c.says) EXPECT_NE(run.out.find(s), std::string::npos) << c.what << ":\n" << run.out;
    }
    const ToolRun help = runTool("--help");
    EXPECT_EQ(help.exit, 0) << help.out;
    EXPECT_NE(help.out.find("--content DIR"), std::string::npos) << help.out;
    const ToolRun wrong = runTool("--content /nonexistent/folder --rules-only");
    EXPECT_EQ(wrong.exit, 2) << wrong.out;
}

}  // namespace
