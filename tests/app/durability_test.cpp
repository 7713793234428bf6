// The game killed at any moment of a won level: its store always opens undamaged, and a win it stored is
// never lost. The game runs as a separate process and is killed with SIGKILL (no clean-up of any kind).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "engine/settings_store.h"
#include "game/progress/profile_keys.h"
#include "tests/app/game_process.h"

namespace wb::test {
namespace {

TEST(Durability, AKilledGameNeverLosesAStoredWin) {
    TempFolder data("durability");
    const std::vector<std::string> args = {"--autoplay", "--level",         "1", "--seed", "4",
                                           "--data-dir", data.path.string()};
    // One whole run first: how long a won level takes here, and that it is won.
    const auto start = std::chrono::steady_clock::now();
    GameRun whole = runGame(args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_NE(whole.out.find("\"result\":\"won\""), std::string::npos) << whole.out;
    std::filesystem::remove_all(data.path);

    // Kill moments spread over the whole run, from start-up to the stored win and the exit. The moments
    // are random, never the check: whatever moment the kill hits, the same must hold.
    // The range reaches a little past the measured run, and widens whenever ten runs in a row were cut
    // short: on a machine that has become busier since the first run, some runs must still reach the end.
    std::mt19937 rng(20261224);
    double range = seconds * 1.25;
    int storedBest = 0, winsSeenStored = 0, killedBeforeTheEnd = 0, cutShortInARow = 0;
    // Until 50 kills have landed before the game ended by itself and some run reached a stored win.
    for (int i = 0; i < 200 && (killedBeforeTheEnd < 50 || winsSeenStored == 0); ++i) {
        SCOPED_TRACE(i);
        // Every fifth run starts from a fresh folder, so the first creation of the store is hit too.
        if (i % 5 == 0) {
            std::filesystem::remove_all(data.path);
            storedBest = 0;
        }
        GameProcess game(args);
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, range)(rng)));
        game.kill();
        const GameRun& run = game.finish();
        const bool cutShort = run.signal == SIGKILL;
        killedBeforeTheEnd += cutShort;
        cutShortInARow = cutShort ? cutShortInARow + 1 : 0;
        if (cutShortInARow == 10) {
            range *= 1.5;
            cutShortInARow = 0;
        }

        auto store = SettingsStore::open(data.path);
        EXPECT_FALSE(store->openWarning()) << *store->openWarning();
        EXPECT_EQ(store->access(), SettingsStore::Access::readWrite);
        const int stars = store->getInt(keys::starsCount(1));
        const int score = store->getInt(keys::score(1));
        if (run.out.find("\"result\":\"won\"") != std::string::npos) {
            // The game reports a win only after storing it.
            EXPECT_EQ(stars, 3);
            EXPECT_GT(score, 0);
            ++winsSeenStored;
        }
        EXPECT_GE(score, storedBest) << "a stored best was lost";
        storedBest = std::max(storedBest, score);
    }
    EXPECT_GE(killedBeforeTheEnd, 50) << "the runs must be cut short";
    EXPECT_GE(winsSeenStored + (storedBest > 0 ? 1 : 0), 1) << "no kill came after a stored win";
}

}  // namespace
}  // namespace wb::test
