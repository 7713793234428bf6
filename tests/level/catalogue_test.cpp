// Item catalogue: loading it from JSON, its lookups and the random palette colour.
#include <map>

#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

// Checks item kinds from their default values up to a whole catalogue parsed from JSON. The lookup
// tests read the static ItemCatalogue, where an entry's position is its item code, and the colour
// draw works on the static palette and random source in LevelData, which the test replaces as it
// goes. The parser test stands apart: it builds its own JSON text around a small valid catalogue
// and inspects the result or error that parseItemCatalogue returns.
class Catalogue : public LevelFixture {};

TEST_F(Catalogue, ItemKindConstructors) {
    ItemKind none;
    EXPECT_EQ(none.score, 10);
    // A default kind has colour 0, below BLUE, which is 1, so it matches none of the colours that
    // the name round trip covers.
    EXPECT_EQ(static_cast<int>(none.color), 0);
    EXPECT_EQ(none.itemType, ItemTypes::Simple);
    EXPECT_EQ(none.powerUp, Powerups::NONE);
    EXPECT_TRUE(none.sprite.empty() && none.prefab.empty() && none.onDestroyEffect.empty());
    // This constructor sets only sprite, colour and type; the remaining fields keep their
    // defaults, such as the score of 10.
    ItemKind blue("ball_blue", ItemColor::BLUE, ItemTypes::Cub);
    EXPECT_EQ(blue.sprite, "ball_blue");
    EXPECT_EQ(blue.color, ItemColor::BLUE);
    EXPECT_EQ(blue.itemType, ItemTypes::Cub);
    EXPECT_EQ(blue.score, 10);
    EXPECT_EQ(blue.appearBallAfterDestroyNum, 0);
}

// Pins the numbers behind the enumerators, so inserting or reordering one fails here instead of
// silently changing what stored numbers mean.
TEST_F(Catalogue, EnumValuesAreTheDataValues) {
    EXPECT_EQ(static_cast<int>(ItemColor::BLUE), 1);
    EXPECT_EQ(static_cast<int>(ItemColor::ORANGE), 6);
    EXPECT_EQ(static_cast<int>(ItemColor::random), 7);
    EXPECT_EQ(static_cast<int>(ItemColor::Unbreakable), 8);
    EXPECT_EQ(static_cast<int>(ItemTypes::Breakable), 4);
    EXPECT_EQ(static_cast<int>(Powerups::TRIPLE), 4);
    EXPECT_EQ(static_cast<int>(ApplyingPrefabTypes::Behind), 2);
    // Each colour from 1 to 8 must survive the trip to its name and back. Value 0 is left out.
    for (int c = 1; c <= 8; ++c) {
        const auto color = static_cast<ItemColor>(c);
        EXPECT_EQ(parseItemColor(itemColorName(color)), color);
    }
    EXPECT_FALSE(parseItemColor("blue").has_value()) << "names are case-sensitive";
}

TEST_F(Catalogue, LookupsOverTheCatalogue) {
    auto blue = GetItemKindByColor(ItemColor::BLUE);
    ASSERT_TRUE(blue.has_value());
    EXPECT_EQ(blue->sprite, "ball_blue");  // the Simple kind, not the chain block of that colour
    EXPECT_EQ(blue->itemType, ItemTypes::Simple);
    EXPECT_FALSE(GetItemKindByColor(ItemColor::random) == std::nullopt);  // the random placeholder is Simple
    // A number outside the enumeration gives no kind at all, rather than some fallback entry.
    EXPECT_EQ(GetItemKindByColor(static_cast<ItemColor>(42)), std::nullopt);

    // The chain block's appearBallAfterDestroyNum is used as an item code, and the kind at that
    // position comes back.
    auto opened = ItemCatalogue::items()[kChainBlue].GetNextBallAfterDestroy();
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened, ItemCatalogue::items()[kBlue]);

    // A copy, so the bad codes set below never reach the shared catalogue.
    ItemKind broken = ItemCatalogue::items()[kChainBlue];
    // Covers one below the first code, one past the last, and a value far outside. A range-for
    // over a braced list needs a single element type, which int{} ensures.
    for (int bad : {-1, int{kCatalogueSize}, 1000}) {
        broken.appearBallAfterDestroyNum = bad;
        auto next = broken.GetNextBallAfterDestroy();
        ASSERT_FALSE(next.ok());
        EXPECT_NE(next.error().find("item code " + std::to_string(bad)), std::string::npos) << next.error();
    }
    EXPECT_EQ(ItemCatalogue::find(-1), nullptr);
    EXPECT_EQ(ItemCatalogue::find(kCatalogueSize), nullptr);
    ASSERT_NE(ItemCatalogue::find(kCentre), nullptr);
    EXPECT_EQ(ItemCatalogue::find(kCentre)->itemType, ItemTypes::Rotation);
}

TEST_F(Catalogue, RandomColorIsUniformOverThePalette) {
    EXPECT_FALSE(LevelData::GetRandomColor().ok()) << "empty palette";

    // Two colours under the keys 0 and 1, so each should come up in about 10000 of the 20000
    // draws.
    LevelData::colorsDict = {{0, ItemColor::GREEN}, {1, ItemColor::RED}};
    std::map<ItemColor, int> counts;
    constexpr int kDraws = 20000;
    for (int i = 0; i < kDraws; ++i) {
        auto c = LevelData::GetRandomColor();
        // Has to come before the dereference, as a failed draw holds no colour.
        ASSERT_TRUE(c.ok());
        ++counts[*c];
    }
    ASSERT_EQ(counts.size(), 2u);
    // Half each; 5 standard deviations (sd = 71) of slack.
    EXPECT_NEAR(counts[ItemColor::GREEN], kDraws / 2, 360);
    EXPECT_NEAR(counts[ItemColor::RED], kDraws / 2, 360);

    // A generator that answers outside its bounds cannot pick a key that is not there.
    LevelData::services.randomInt = [](int, int hi) { return hi + 5; };
    auto c = LevelData::GetRandomColor();
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(*c, ItemColor::RED);
}

struct JsonCase {
    const char* name;
    std::string json;
    std::string error;  // a piece of the expected message
};

// A valid catalogue as JSON entries; cases below change pieces of it.
std::string entries(const std::string& extra = "") {
    // Entry 0 is the empty kind, the six colours take codes 1 to 6 and the four power-ups 7 to 10,
    // 11 entries in all. An entry passed in extra therefore gets code 11, the number the messages
    // below expect, and must bring its own leading comma.
    std::string s = R"({"name": "empty"})";
    for (const char* c : {"BLUE", "GREEN", "RED", "VIOLET", "YELLOW", "ORANGE"}) {
        s += std::string(R"(, {"sprite": "ball", "color": ")") + c + R"(", "itemType": "Simple"})";
    }
    for (const char* p : {"FIRE", "GROW", "WATER", "TRIPLE"}) {
        s += std::string(R"(, {"itemType": "Extra", "powerUp": ")") + p + R"("})";
    }
    return s + extra;
}

TEST_F(Catalogue, JsonErrorsAreClear) {
    const std::vector<JsonCase> cases = {
        {"not JSON", "{ items: ", "cat.json: malformed JSON: "},
        {"no items array", R"({"kinds": []})", "cat.json: expected an object with an \"items\" array"},
        {"empty", R"({"items": []})", "cat.json: the catalogue is empty"},
        {"entry not an object", R"({"items": [)" + entries(", 5") + "]}",
         "cat.json item 11: must be an object"},
        {"unknown field", R"({"items": [)" + entries(R"(, {"colour": "RED"})") + "]}",
         "cat.json item 11: unknown field \"colour\""},
        {"unknown colour", R"({"items": [)" + entries(R"(, {"name": "pink", "color": "PINK"})") + "]}",
         "cat.json item 11 (pink): unknown color \"PINK\""},
        {"score not a number", R"({"items": [)" + entries(R"(, {"color": "RED", "score": "ten"})") + "]}",
         "cat.json item 11: \"score\" must be a whole number"},
        {"negative score", R"({"items": [)" + entries(R"(, {"color": "RED", "score": -1})") + "]}",
         "cat.json item 11: \"score\" must not be negative"},
        {"unknown tag", R"({"items": [)" + entries(R"(, {"color": "RED", "tag": "Ball"})") + "]}",
         "cat.json item 11: unknown tag \"Ball\" (light, cloud or black_hole)"},
        {"Extra without power-up", R"({"items": [)" + entries(R"(, {"itemType": "Extra"})") + "]}",
         "cat.json item 11: an Extra kind needs a powerUp"},
        {"power-up on a plain kind",
         R"({"items": [)" + entries(R"(, {"color": "RED", "powerUp": "FIRE"})") + "]}",
         "cat.json item 11: only Extra kinds carry a powerUp"},
        {"Cub without colour",
         R"({"items": [)" + entries(R"(, {"itemType": "Cub", "color": "random"})") + "]}",
         "cat.json item 11: a Cub kind needs a plain color"},
        {"chain into nothing",
         R"({"items": [)" +
             entries(R"(, {"itemType": "Breakable", "color": "RED", "appearBallAfterDestroyNum": 40})") +
             "]}",
         "cat.json item 11: appearBallAfterDestroyNum 40 is not an item code (0 to 11)"},
        {"chain that loops",
         R"({"items": [)" +
             entries(R"(, {"itemType": "Breakable", "color": "RED", "appearBallAfterDestroyNum": 12},)"
                     R"( {"itemType": "Breakable", "color": "RED", "appearBallAfterDestroyNum": 11})") +
             "]}",
         "cat.json item 11: its chain of appearBallAfterDestroyNum loops and never opens"},
        {"chain into a damaged entry further on",
         R"({"items": [)" +
             entries(R"(, {"itemType": "Breakable", "color": "RED", "appearBallAfterDestroyNum": 12},)"
                     R"( {"itemType": "Breakable", "color": "RED", "appearBallAfterDestroyNum": 2147483647})") +
             "]}",
         "cat.json item 11: its chain of appearBallAfterDestroyNum leads from entry 12 to 2147483647, not an "
         "item code (0 to 12)"},
        {"missing plain colour",
         R"({"items": [{"name": "empty"}, {"itemType": "Extra", "powerUp": "FIRE"}]})",
         "cat.json: no Simple kind of colour BLUE"},
        {"missing power-up",
         R"({"items": [)" +
             entries().substr(0, entries().find(R"(, {"itemType": "Extra", "powerUp": "TRIPLE"})")) + "]}",
         "cat.json: no Extra kind for power-up TRIPLE"},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = parseItemCatalogue(c.json, "cat.json");
        ASSERT_FALSE(items.ok());
        EXPECT_NE(items.error().find(c.error), std::string::npos) << items.error();
    }
    auto good = parseItemCatalogue("// codes\n{\"items\": [" + entries() + "]}", "cat.json");
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(good->size(), 11u);
    EXPECT_EQ((*good)[1].color, ItemColor::BLUE);
    EXPECT_EQ((*good)[10].powerUp, Powerups::TRIPLE);
}

}  // namespace
}  // namespace wb::test
