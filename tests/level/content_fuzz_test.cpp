// Damaged item catalogues and game settings, made from the shipped files: reading never crashes, a
// catalogue is either whole or refused with a message, and the settings always come out usable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/level/game_settings.h"
#include "game/level/item_catalogue.h"
#include "tests/level/mutator.h"

namespace wb::test {
namespace {

// Messages go into logs and JSON reports: they must be text.
void expectText(const std::string& message) {
    EXPECT_FALSE(message.empty());
    EXPECT_NO_THROW((void)nlohmann::json(message).dump()) << ::testing::PrintToString(message);
}

TEST(ContentFuzz, DamagedCataloguesAreRefusedOrWhole) {
    const std::string shipped = fileText(std::string(WB_CONTENT_DIR) + "/items.json");
    ASSERT_TRUE(parseItemCatalogue(shipped, "items.json").ok());
    Mutator mutator(4242, jsonPieces());
    int refused = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string text = i % 10 == 9 ? mutator.garbage() : mutator.mutate(shipped);
        LogCapture quiet;
        Result<std::vector<ItemKind>> read = parseItemCatalogue(text, "items.json");
        if (!read) {
            ++refused;
            expectText(read.error());
            continue;
        }
        // A catalogue that is accepted holds what the game relies on.
        for (ItemColor c : {ItemColor::BLUE, ItemColor::GREEN, ItemColor::RED, ItemColor::VIOLET,
                            ItemColor::YELLOW, ItemColor::ORANGE})
            EXPECT_TRUE(GetItemKindByColor(c, *read).has_value());
        for (const ItemKind& k : *read) {
            if (k.itemType != ItemTypes::Breakable) continue;
            EXPECT_GE(k.appearBallAfterDestroyNum, 0);
            EXPECT_LT(k.appearBallAfterDestroyNum, static_cast<int>(read->size()));
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(refused, 300);
}

TEST(ContentFuzz, DamagedSettingsAlwaysGiveUsableValues) {
    const std::string shipped = fileText(std::string(WB_CONTENT_DIR) + "/settings.json");
    ASSERT_TRUE(readGameSettings(shipped, "settings.json").problems.empty());
    Mutator mutator(1717, jsonPieces());
    int damaged = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string text = i % 10 == 9 ? mutator.garbage() : mutator.mutate(shipped);
        GameSettingsRead read = readGameSettings(text, "settings.json");
        damaged += !read.problems.empty();
        for (const std::string& p : read.problems) {
            expectText(p);
            EXPECT_EQ(p.rfind("settings.json", 0), 0u) << p;
        }
        const GameSettings& s = read.settings;
        for (int count : {s.CapOfLife, s.CostIfRefill, s.FirstGems, s.FailedCost, s.ExtraFailedMoves})
            EXPECT_GE(count, 0);
        for (float t : {s.TotalTimeForRestLifeHours, s.TotalTimeForRestLifeMin, s.TotalTimeForRestLifeSec})
            EXPECT_TRUE(t >= 0.f && t <= 1e6f) << t;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(damaged, 300);
}

}  // namespace
}  // namespace wb::test
