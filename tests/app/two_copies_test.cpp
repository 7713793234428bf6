// Two copies of the game on one data folder, playing at the same time: neither overwrites the other's
// progress with what it read at start-up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/settings_store.h"
#include "game/progress/profile_keys.h"
#include "tests/app/game_process.h"

namespace wb::test {
namespace {

TEST(TwoCopies, BestResultsAreTheHigherAndGemsAddUp) {
    TempFolder data("two-copies");
    {
        auto store = SettingsStore::open(data.path);
        store->setInt(keys::Lauched, 1);
        store->setInt(keys::Gems, 100);
        store->setInt(keys::Lifes, 5);
        store->setInt(keys::starsCount(1), 1);
        store->setInt(keys::score(1), 500);
        ASSERT_TRUE(store->save());
    }
    // Seed 4 wins level 1 with the higher score and in fewer frames, so it stores its result first and the
    // lower result of seed 1 comes last.
    GameProcess high({"--autoplay", "--level", "1", "--seed", "4", "--data-dir", data.path.string()});
    GameProcess low({"--autoplay", "--level", "1", "--seed", "1", "--data-dir", data.path.string()});
    // Both have read the profile once their level plays; a third copy then earns gems.
    ASSERT_TRUE(high.waitForLog("Game state: Playing"));
    ASSERT_TRUE(low.waitForLog("Game state: Playing"));
    {
        auto third = SettingsStore::open(data.path);
        third->addInt(keys::Gems, 7, 0, 1'000'000);
        ASSERT_TRUE(third->save());
    }
    const GameRun& a = high.finish();
    const GameRun& b = low.finish();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    nlohmann::json ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
    ASSERT_EQ(ja["result"], "won");
    ASSERT_EQ(jb["result"], "won");
    ASSERT_NE(ja["score"], jb["score"]) << "the two games must differ";

    auto store = SettingsStore::open(data.path);
    EXPECT_EQ(store->getInt(keys::score(1)), std::max(ja["score"].get<int>(), jb["score"].get<int>()));
    EXPECT_EQ(store->getInt(keys::starsCount(1)), std::max(ja["stars"].get<int>(), jb["stars"].get<int>()));
    EXPECT_EQ(store->getInt(keys::Gems), 107) << "the gems earned meanwhile are kept";
    EXPECT_EQ(store->getInt(keys::Lifes), 5);
}

}  // namespace
}  // namespace wb::test
