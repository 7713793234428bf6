// The shipped catalogue and level files: every level reads, and what it holds makes sense to play.
#include <set>

#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

// The loop over the levels runs from 1 up to and including this number, so a level added after the
// sixteenth goes unchecked until it is raised.
constexpr int kShippedLevels = 16;

// The catalogue and LevelData are shared state, not members of this fixture, so SetUp fills them
// before each test. If the catalogue fails to load, the fatal assertion keeps the test body from
// running on missing items.
class ShippedContent : public LevelFixture {
  protected:
    void SetUp() override {
        LevelFixture::SetUp();
        auto items = loadItemCatalogueFile(std::string(WB_CONTENT_DIR) + "/items.json");
        ASSERT_TRUE(items.ok()) << items.error();
        ItemCatalogue::setItems(std::move(*items));
        LevelData::services.loadText = contentTextLoader(WB_CONTENT_DIR);
    }
};

// The position of an item in the catalogue is the code that level maps store, so reordering the
// catalogue changes what every map means. The codes checked run: 1-6 plain, 7 random colour, 8-13
// cubs, 14-17 power-ups, 18-23 chains, 24 unbreakable, 25 rotation, 26-27 crate, 28-31 special.
TEST_F(ShippedContent, CatalogueFollowsTheCodeTable) {
    const auto& items = ItemCatalogue::items();
    ASSERT_EQ(items.size(), 32u);
    // One colour number ties three entries together: colour 3 is the plain bubble 3, the cub 10
    // and the chain 20, and chain 20 must open into item 3.
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(items[c].itemType, ItemTypes::Simple);
        EXPECT_EQ(static_cast<int>(items[c].color), c);
        EXPECT_EQ(items[7 + c].itemType, ItemTypes::Cub);
        EXPECT_EQ(static_cast<int>(items[7 + c].color), c);
        EXPECT_EQ(items[17 + c].itemType, ItemTypes::Breakable);
        auto opened = items[17 + c].GetNextBallAfterDestroy();
        ASSERT_TRUE(opened.ok());
        EXPECT_EQ(*opened, items[c]) << "a chain opens into the plain bubble of its colour";
    }
    EXPECT_EQ(items[7].color, ItemColor::random);
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(items[13 + p].itemType, ItemTypes::Extra);
        EXPECT_EQ(static_cast<int>(items[13 + p].powerUp), p);
    }
    EXPECT_EQ(items[24].color, ItemColor::Unbreakable);
    EXPECT_EQ(items[25].itemType, ItemTypes::Rotation);
    // The crate: two layers, then a bubble of a random palette colour.
    EXPECT_EQ(items[26].itemType, ItemTypes::Breakable);
    EXPECT_EQ(items[26].appearBallAfterDestroyNum, 27);
    EXPECT_EQ(items[27].itemType, ItemTypes::Breakable);
    EXPECT_EQ(items[27].appearBallAfterDestroyNum, 7);
    // The special bubbles go by their tag (light, cloud, black hole) or their decoration (the bug); the
    // cloud and the bug take a palette colour.
    const struct {
        int code;
        const char* tag;
        // ItemColor{} is the enumeration's zero value, which lies outside the six plain colours 1
        // to 6.
        ItemColor color;
    } special[] = {{28, "light", ItemColor{}},
                   {29, "cloud", ItemColor::random},
                   {30, "black_hole", ItemColor::Unbreakable},
                   {31, "", ItemColor::random}};
    for (const auto& s : special) {
        EXPECT_EQ(items[s.code].tag, s.tag) << s.code;
        EXPECT_EQ(items[s.code].color, s.color) << s.code;
    }
    EXPECT_EQ(items[31].prefab, "Prefabs/Bug");
}

TEST_F(ShippedContent, EveryLevelReadsAndIsPlayable) {
    std::set<TargetType> goals;
    for (int level = 1; level <= kShippedLevels; ++level) {
        SCOPED_TRACE(level);
        auto goal = LevelData::GetTargetOnLevel(level);
        ASSERT_TRUE(goal.ok()) << goal.error();
        LevelData::resetToInitialValues();
        auto read = LevelData::LoadDataFromLocal(level);
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ(LevelData::GetTarget(), *goal);
        goals.insert(*goal);

        EXPECT_EQ(LevelData::maxCols, 11);
        // The moves are set from the bot's runs (tools/levels/make_levels.py); never a handful.
        EXPECT_GE(LevelData::LimitAmount(), 8.0f);
        EXPECT_GT(LevelData::star1, 0);
        EXPECT_LE(LevelData::star1, LevelData::star2);
        EXPECT_LE(LevelData::star2, LevelData::star3);

        int bubbles = 0, cubs = 0, centres = 0, lowestRow = 0, highestRow = LevelData::kTableRows;
        for (int i = 0; i < LevelData::kTableSize; ++i) {
            const int code = LevelData::map[static_cast<std::size_t>(i)];
            ASSERT_GE(code, 0);
            ASSERT_LT(code, ItemCatalogue::size());
            if (code == 0) continue;
            const ItemKind& k = ItemCatalogue::items()[static_cast<std::size_t>(code)];
            bubbles += k.color != ItemColor::Unbreakable ? 1 : 0;
            cubs += k.itemType == ItemTypes::Cub ? 1 : 0;
            centres += k.itemType == ItemTypes::Rotation ? 1 : 0;
            lowestRow = std::max(lowestRow, i / 11);
            highestRow = std::min(highestRow, i / 11);
        }
        // One star must be reachable by popping part of the field (10 points a bubble).
        EXPECT_LE(LevelData::star1, bubbles * 10 / 2);
        EXPECT_GE(palette().size(), 2u);

        switch (*goal) {
            case TargetType::RescuePets:
                EXPECT_GT(cubs, 0);
                EXPECT_EQ(LevelData::GetTotalTargetCount(), cubs);
                break;
            case TargetType::Round: {
                EXPECT_EQ(centres, 1);
                // The layout is built 6 rows lower, and those rows must lie inside SIZE.
                EXPECT_LT(lowestRow + 6, LevelData::maxRows);
                int centre = 0;
                for (int i = 0; i < LevelData::kTableSize; ++i) {
                    if (LevelData::map[static_cast<std::size_t>(i)] == 25) centre = i;
                }
                const int row = centre / 11, col = centre % 11;
                EXPECT_EQ(col, 5) << "centre piece in the middle column";
                EXPECT_EQ(row, (highestRow + lowestRow) / 2) << "centre piece in the middle row of its wheel";
                for (int d : {-1, 1}) {
                    EXPECT_NE(LevelData::map[static_cast<std::size_t>(centre + d)], 0)
                        << "bubbles beside the centre";
                    EXPECT_NE(LevelData::map[static_cast<std::size_t>(centre + 11 * d)], 0)
                        << "bubbles above and below";
                }
                break;
            }
            case TargetType::Top: {
                EXPECT_EQ(LevelData::GetTotalTargetCount(), 6);
                int topRow = 0;
                for (int c = 0; c < 11; ++c)
                    topRow += LevelData::map[static_cast<std::size_t>(c)] != 0 ? 1 : 0;
                EXPECT_EQ(topRow, 6) << "the goal counts six top-row bubbles";
                break;
            }
        }
    }
    EXPECT_EQ(goals.size(), 3u) << "the levels cover all three goal types";
    EXPECT_FALSE(log.contains("warning:")) << log.text();
    EXPECT_FALSE(log.contains("error:")) << log.text();
}

// The bounds leave room to retune the level as long as it stays easy: at most three colours and
// three pets.
TEST_F(ShippedContent, FirstLevelIsGentle) {
    ASSERT_TRUE(LevelData::LoadDataFromLocal(1).ok());
    EXPECT_EQ(LevelData::GetTarget(), TargetType::RescuePets);
    EXPECT_LE(LevelData::colorsDict.size(), 3u);
    EXPECT_GE(LevelData::LimitAmount(), 20.0f);
    EXPECT_LE(LevelData::GetTotalTargetCount(), 3);
}

}  // namespace
}  // namespace wb::test
