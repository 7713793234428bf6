// Full reading of level texts: what each kind of line does to the level description.
#include <algorithm>
#include <functional>
#include <set>

#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

using Check = std::function<void()>;

// Reads well-formed level texts and checks what they leave in LevelData: the layout table,
// palette, goal, moves, stars and power-ups. The table test pairs each text with a check that runs
// right after its reading; the later tests cover line endings, a second reading over the first,
// the palette used when the layout has no plain colours, and the goal-only reading. Since
// LevelData is static, each test relies on a reset before a reading, except where keeping old
// values is the point.
struct ReadCase {
    const char* name;
    std::string text;
    Check check;
};

// The table is stored row by row, 11 cells each, so cell(1, 0) is index 11. The column is not
// checked: column 11 of one row would be column 0 of the next.
int cell(int row, int col) {
    return LevelData::map[static_cast<std::size_t>(row * 11 + col)];
}

class Reader : public LevelFixture {};

TEST_F(Reader, LinesAndKeysTable) {
    // Each text must read without error; the checks take no arguments because they look at
    // LevelData's static state.
    const std::vector<ReadCase> cases = {
        {"COLOR LIMIT is never a LIMIT line", "MODE 2\nSIZE 11/3\nLIMIT 0/12\nCOLOR LIMIT 3\n",
         [] {
             // The COLOR LIMIT line also contains the word LIMIT. Matching it as a LIMIT line
             // would disturb the 12 set just before.
             EXPECT_EQ(LevelData::LimitAmount(), 12.0f);
             EXPECT_EQ(LevelData::colors, 3);
         }},
        {"COLOR LIMIT alone leaves the moves at their start value", "MODE 2\nSIZE 11/3\nCOLOR LIMIT 5\n",
         [] {
             // 40 is the value left by resetToInitialValues, as no LIMIT line is present.
             EXPECT_EQ(LevelData::LimitAmount(), 40.0f);
             EXPECT_EQ(LevelData::colors, 5);
         }},
        {"ignored lines are not layout rows",
         "MODE 2\nSIZE 11/3\nRANDOM_SIZE 4\nBLOCKS_RANDOM_LEVEL 1\nLINE_CONFIGURATION 1/x/\nLINE_TYPES "
         "a/b\n1 2\n",
         [] {
             // Had one of the four lines before it been taken as a row, these codes would have
             // landed lower down or the reading would have failed.
             EXPECT_EQ(cell(0, 0), kBlue);
             EXPECT_EQ(cell(0, 1), kGreen);
         }},
        {"empty fields between slashes are dropped",
         "MODE 2\nSIZE 11/3\nSTARS 100//200///300\nPOWERUPS /1/0//1/1/9\nLIMIT //0//25\n",
         [] {
             // POWERUPS /1/0//1/1/9 leaves the fields 1, 0, 1, 1 and 9. The first four are stored
             // and the extra one is ignored.
             EXPECT_EQ(LevelData::star1, 100);
             EXPECT_EQ(LevelData::star2, 200);
             EXPECT_EQ(LevelData::star3, 300);
             EXPECT_EQ(LevelData::powerups, (std::array<int, 4>{1, 0, 1, 1}));
             EXPECT_EQ(LevelData::LimitAmount(), 25.0f);
         }},
        {"every occurrence of the key word is removed", "MODE 2\nSIZE SIZE 11/4\nLIMIT 0/LIMIT 25\n",
         [] {
             // With the repeated word gone, "0/LIMIT 25" still splits into 0 and 25, and the
             // second field is the one stored.
             EXPECT_EQ(LevelData::maxRows, 4);
             EXPECT_EQ(LevelData::LimitAmount(), 25.0f);
         }},
        {"white space and a plus sign around numbers", "MODE 2\t\nSIZE 11 / 6\t\nSTARS +5 /\t6/ 7\n",
         [] {
             EXPECT_EQ(LevelData::GetTarget(), TargetType::RescuePets);
             EXPECT_EQ(LevelData::maxRows, 6);
             EXPECT_EQ(LevelData::star1, 5);
             EXPECT_EQ(LevelData::star3, 7);
         }},
        {"LIMIT 0/-5 stores no moves", "MODE 2\nSIZE 11/3\nLIMIT 0/-5\n",
         [] { EXPECT_EQ(LevelData::LimitAmount(), 0.0f); }},
        {"LIMIT 0/0 stores no moves", "MODE 2\nSIZE 11/3\nLIMIT 0/0\n",
         [] { EXPECT_EQ(LevelData::LimitAmount(), 0.0f); }},
        {"the first LIMIT field is not read", "MODE 2\nSIZE 11/3\nLIMIT 7/25\n",
         [] { EXPECT_EQ(LevelData::LimitAmount(), 25.0f); }},
        {"a later line of the same key wins", "MODE 0\nSIZE 11/3\nLIMIT 0/10\nMODE 2\nLIMIT 0/20\n",
         [] {
             EXPECT_EQ(LevelData::LimitAmount(), 20.0f);
             EXPECT_EQ(LevelData::GetTarget(), TargetType::RescuePets);
         }},
        {"runs of spaces separate like one; a blank line is an empty row",
         "MODE 2\nSIZE 11/4\n  1    2 \n     \n3\n",
         [] {
             // Leading spaces do not shift the columns. The line of five spaces takes up row 1, so
             // the 3 lands in row 2.
             EXPECT_EQ(cell(0, 0), kBlue);
             EXPECT_EQ(cell(0, 1), kGreen);
             EXPECT_EQ(cell(1, 0), kEmpty);
             EXPECT_EQ(cell(2, 0), kRed);
         }},
        {"empty lines are dropped and advance nothing", "MODE 2\n\n\nSIZE 11/3\n\n1\n\n\n2\n",
         [] {
             // Unlike a line of spaces, a line with no characters uses up no row, so the 2 goes to
             // row 1 despite the gap.
             EXPECT_EQ(cell(0, 0), kBlue);
             EXPECT_EQ(cell(1, 0), kGreen);
         }},
        {"a row longer than SIZE runs on into the next row",
         "MODE 2\nSIZE 11/3\n1 1 1 1 1 1 1 1 1 1 1 2 3\n4\n",
         [] {
             // Eleven codes fill row 0, then the 2 goes to cell (1, 0) and the 3 to (1, 1). The
             // next line starts at (1, 0) again and replaces the 2 with a 4, but leaves the 3.
             EXPECT_EQ(cell(0, 10), kBlue);
             EXPECT_EQ(cell(1, 1), kRed);     // the 13th code of row 0
             EXPECT_EQ(cell(1, 0), kViolet);  // row 1 then writes from its own start
         }},
        {"palette lists plain colours by first appearance", "MODE 2\nSIZE 11/3\n0 2 3 2\n1 3 2 9\n",
         [] {
             // The 0 adds nothing, and neither does the red creature, code 9, because red is
             // already listed.
             EXPECT_EQ(palette(), (std::vector{ItemColor::GREEN, ItemColor::RED, ItemColor::BLUE}));
         }},
        {"special kinds never add palette colours; creatures do",
         "MODE 2\nSIZE 11/3\n7 12 13 10 11 14\n9 2\n",
         [] {
             // Code 11 is coloured blue but breakable, so BLUE stays out. The red creature comes
             // before the green ball and therefore leads the list.
             EXPECT_EQ(palette(), (std::vector{ItemColor::RED, ItemColor::GREEN}));
         }},
        {"RescuePets total is the number of creature bubbles", "MODE 2\nSIZE 11/3\n8 1 9\n0 8 0\n",
         [] {
             // Codes 8, 9 and 8 are the three creatures; the 1 is a plain ball.
             EXPECT_EQ(LevelData::GetTotalTargetCount(), 3);
             EXPECT_EQ(LevelData::GetTargetCount(), 0);
             EXPECT_TRUE(LevelData::IsTargetCubs());
         }},
        {"Top counts six, with a counter", "MODE 0\nSIZE 11/3\n8 1\n",
         [] {
             // The creature in this layout does not change the total of a Top level.
             EXPECT_EQ(LevelData::GetTarget(), TargetType::Top);
             EXPECT_EQ(LevelData::GetTotalTargetCount(), 6);
             EXPECT_FALSE(LevelData::IsTargetCubs());
         }},
        {"Round counts its centre piece", "MODE 1\nSIZE 11/9\n0 0 0 1 13 1\n",
         [] {
             EXPECT_EQ(LevelData::GetTarget(), TargetType::Round);
             EXPECT_EQ(LevelData::GetTotalTargetCount(), 1);
         }},
        {"last row of the table can be filled",
         "MODE 2\nSIZE 11/70\n" +
             [] {
                 // Each filler line holds one space, because a line with no characters would be
                 // dropped. They use rows 0 to 68, so the last line is row 69, from index 759, and
                 // its eleventh code lands in 769, the last of 770 cells.
                 std::string blankRows;
                 for (int i = 0; i < 69; ++i) blankRows += " \n";
                 return blankRows;
             }() +
             "1 1 1 1 1 1 1 1 1 1 6\n",
         [] { EXPECT_EQ(LevelData::map[769], kOrange); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        LevelData::resetToInitialValues();
        auto read = LevelData::ProcessGameDataFromString(c.text, "T");
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_TRUE(LevelData::lastError.empty());
        c.check();
    }
    EXPECT_FALSE(log.contains("error:")) << log.text();
}

TEST_F(Reader, CrLfReadsLikeLf) {
    const std::string lf = header(2, 5) + "1 2 3 8\n0 4 5 9\n\n6 6\n";
    // Empty lines are left out of the CR LF text: a line holding only a CR is a (bad) layout row.
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Removes one of the two line ends where the empty line was. The rows still match, since the
    // LF reading drops that empty line anyway.
    crlf.erase(crlf.find("\r\n\r\n"), 2);

    ASSERT_TRUE(LevelData::ProcessGameDataFromString(lf, "lf").ok());
    // These are copies, not references: the second reading writes into the same static members.
    const auto map = LevelData::map;
    const auto colorsLf = palette();
    const auto total = LevelData::GetTotalTargetCount();
    const auto moves = LevelData::LimitAmount();
    const auto powerups = LevelData::powerups;

    LevelData::resetToInitialValues();
    auto read = LevelData::ProcessGameDataFromString(crlf, "crlf");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(LevelData::map, map);
    EXPECT_EQ(palette(), colorsLf);
    EXPECT_EQ(LevelData::GetTotalTargetCount(), total);
    EXPECT_EQ(LevelData::LimitAmount(), moves);
    EXPECT_EQ(LevelData::powerups, powerups);
    EXPECT_EQ(LevelData::star3, 300);
}

TEST_F(Reader, SecondReadingStartsFromAnEmptyTableAndKeepsKeysLeftOut) {
    // Each of the 20 rows holds one creature, code 8, so the first level has a goal total of 20
    // and a full set of colours that must not survive.
    std::string big = header(2, 20);
    for (int r = 0; r < 20; ++r) big += "1 2 3 4 5 6 8 1 2 3 4\n";
    ASSERT_TRUE(LevelData::ProcessGameDataFromString(big, "big").ok());
    // Moves the counter off zero, so that the check for 0 at the end proves a restart.
    LevelData::AddTargetCount(5);
    ASSERT_EQ(LevelData::GetTargetCount(), 5);

    // No SIZE, STARS or POWERUPS: those keep the first level's values; the goal counter starts over.
    ASSERT_TRUE(LevelData::ProcessGameDataFromString("MODE 2\nLIMIT 0/9\n0 9 0\n", "small").ok());
    for (int i = 0; i < LevelData::kTableSize; ++i) {
        // Cell 1 holds the 9 of the new layout and is checked after the loop.
        if (i == 1) continue;
        ASSERT_EQ(LevelData::map[static_cast<std::size_t>(i)], 0)
            << "cell " << i << " left from the first level";
    }
    EXPECT_EQ(LevelData::map[1], kCubRed);
    // The palette is rebuilt from the new layout alone; none of the first level's other colours
    // remain.
    EXPECT_EQ(palette(), std::vector{ItemColor::RED});
    EXPECT_EQ(LevelData::star1, 100);
    EXPECT_EQ(LevelData::maxRows, 20);
    EXPECT_EQ(LevelData::powerups, (std::array<int, 4>{1, 0, 0, 1}));
    EXPECT_EQ(LevelData::GetTarget(), TargetType::RescuePets);
    EXPECT_EQ(LevelData::GetTargetCount(), 0);
    EXPECT_EQ(LevelData::GetTotalTargetCount(), 1);
}

TEST_F(Reader, FallbackPaletteWithoutPlainBubbles) {
    // COLOR LIMIT 4 and only special items: YELLOW, RED and two distinct picks of BLUE, GREEN, VIOLET.
    std::map<ItemColor, int> seen;
    // The last two colours are drawn at random, so a single run would show only one of the
    // possible pairs.
    for (int run = 0; run < 200; ++run) {
        LevelData::resetToInitialValues();
        // None of the five codes counts as a plain colour: they are fire, stone, the centre piece,
        // the random ball and the breakable blue one. That leaves the palette to COLOR LIMIT.
        ASSERT_TRUE(LevelData::ProcessGameDataFromString(header(2, 3) + "10 12 13 7 11\n", "T").ok());
        const auto p = palette();
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0], ItemColor::YELLOW);
        EXPECT_EQ(p[1], ItemColor::RED);
        EXPECT_NE(p[2], p[3]);
        for (int i = 2; i < 4; ++i) {
            EXPECT_TRUE(p[i] == ItemColor::BLUE || p[i] == ItemColor::GREEN || p[i] == ItemColor::VIOLET);
            ++seen[p[i]];
        }
    }
    // Each of the three colours is drawn (200 runs make missing one vanishingly unlikely with this seed).
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Reader, FallbackPaletteSizes) {
    struct Case {
        int colorLimit;
        std::size_t size;
        bool warned;
    };
    // The size is held between 2 and 5: -3 gives 2 without a word, while 6 gives 5 and a warning.
    // Five is the most there can be, as ORANGE is never used here.
    for (const Case& c : {Case{-3, 2, false}, Case{0, 2, false}, Case{2, 2, false}, Case{3, 3, false},
                          Case{5, 5, false}, Case{6, 5, true}, Case{1000, 5, true}}) {
        SCOPED_TRACE(c.colorLimit);
        LogCapture capture;
        LevelData::resetToInitialValues();
        const std::string text = "MODE 2\nSIZE 11/3\nCOLOR LIMIT " + std::to_string(c.colorLimit) + "\n0 0\n";
        ASSERT_TRUE(LevelData::ProcessGameDataFromString(text, "Levels/3").ok());
        const auto p = palette();
        EXPECT_EQ(p.size(), c.size);
        EXPECT_EQ(std::set<ItemColor>(p.begin(), p.end()).size(), p.size()) << "colours must be distinct";
        EXPECT_EQ(std::count(p.begin(), p.end(), ItemColor::ORANGE), 0);
        // COLOR LIMIT is on the third line of the text, and the warning has to name that line.
        EXPECT_EQ(capture.contains("warning: Levels/3 line 3: COLOR LIMIT"), c.warned) << capture.text();
    }
}

TEST_F(Reader, FallbackPaletteSurvivesAStuckGenerator) {
    // Drawing again until a new colour turns up would never end with this generator. The expected
    // palette shows the remaining places being filled with the colours not used yet.
    LevelData::services.randomInt = [](int lo, int) { return lo; };  // always BLUE
    ASSERT_TRUE(LevelData::ProcessGameDataFromString("MODE 2\nSIZE 11/3\nCOLOR LIMIT 5\n", "T").ok());
    EXPECT_EQ(palette(), (std::vector{ItemColor::YELLOW, ItemColor::RED, ItemColor::BLUE, ItemColor::GREEN,
                                      ItemColor::VIOLET}));
}

TEST_F(Reader, GoalOnlyReadingAppliesModeAndClearsThePalette) {
    // Fills the table, palette and moves first, so the checks below can tell what the goal-only
    // reading clears from what it leaves alone.
    ASSERT_TRUE(LevelData::ProcessGameDataFromString(header(2, 3) + "1 2 3\n", "full").ok());
    const auto map = LevelData::map;
    ASSERT_FALSE(LevelData::colorsDict.empty());

    // Broken layout and other keys are not looked at; the last MODE line wins.
    auto read = LevelData::ProcesDataFromString("MODE 1\nLIMIT x\nSIZE 3/3\nzzz\nMODE 0\r\n", "map");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(LevelData::GetTarget(), TargetType::Top);
    EXPECT_TRUE(LevelData::colorsDict.empty());
    EXPECT_EQ(LevelData::map, map);
    // Still the 30 moves from the header of the full reading, and the 11 columns below are
    // untouched by SIZE 3/3.
    EXPECT_EQ(LevelData::LimitAmount(), 30.0f);
    EXPECT_EQ(LevelData::maxCols, 11);
}

}  // namespace
}  // namespace wb::test
