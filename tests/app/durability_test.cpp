// The game killed at any moment of a won level: its store always opens undamaged, and a win it stored is
// never lost; killed at any moment while it signs in and syncs with its own embedded server, no best is
// lower afterwards, on the device or in the cloud. The game runs as a separate process and is killed with
// SIGKILL (no clean-up of any kind).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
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

// Stars and best score of each level 1 to kLevels, as one side holds them (0: none).
constexpr int kLevels = 10;
struct Bests {
    std::map<int, int> stars, scores;
};

Bests deviceBests(const std::filesystem::path& folder) {
    Bests b;
    auto store = SettingsStore::open(folder);
    EXPECT_FALSE(store->openWarning()) << *store->openWarning();
    for (int n = 1; n <= kLevels; ++n) {
        b.stars[n] = store->getInt(keys::starsCount(n), 0);
        b.scores[n] = store->getInt(keys::score(n), 0);
    }
    return b;
}

// What the embedded server's database holds (one player: this device's).
Bests cloudBests(const std::filesystem::path& folder) {
    Bests b;
    const std::filesystem::path db = folder / "cloud.db";
    if (!std::filesystem::exists(db)) return b;
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cloud.db does not open: " << sqlite3_errmsg(h);
        sqlite3_close(h);
        return b;
    }
    sqlite3_busy_timeout(h, 2000);
    auto read = [&](const char* sql, const std::string& prefix, std::map<int, int>& into) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(h);
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            if (name.rfind(prefix, 0) != 0) continue;
            const int level = std::atoi(name.c_str() + prefix.size());
            if (level >= 1 && level <= kLevels) into[level] = std::atoi(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        }
        sqlite3_finalize(st);
    };
    read("SELECT name, value FROM statistics", "Level_", b.scores);
    read("SELECT key, value FROM user_data", "StarsLevel_", b.stars);
    sqlite3_close(h);
    return b;
}

void expectNoneLower(const Bests& before, const Bests& after, const char* side) {
    for (int n = 1; n <= kLevels; ++n) {
        EXPECT_GE(after.stars.count(n) ? after.stars.at(n) : 0, before.stars.count(n) ? before.stars.at(n) : 0)
            << side << ": the stars of level " << n << " went down";
        EXPECT_GE(after.scores.count(n) ? after.scores.at(n) : 0, before.scores.count(n) ? before.scores.at(n) : 0)
            << side << ": the best score of level " << n << " went down";
    }
}

// Between runs the device wins a level while offline (its stars and score go up in the store), so every
// run has something to send; the game is killed at a random moment of its sign-in and sync. After each
// run no best is lower than before it, on the device or in the cloud; after a last run to its end both
// sides hold the larger of the two for every level.
TEST(Durability, KilledWhileSyncingNoBestGoesDownOnTheDeviceOrInTheCloud) {
    TempFolder data("durability-cloud");
    const std::vector<std::string> args = {"--headless", "--frames", "240", "--data-dir", data.path.string()};
    // The first start makes the account; the second shows how long a run with the cloud takes here.
    ASSERT_EQ(runGame(args).exitCode, 0);
    const auto start = std::chrono::steady_clock::now();
    GameRun whole = runGame(args);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_NE(whole.err.find("Logged In as"), std::string::npos) << whole.err;

    std::mt19937 rng(20270103);
    const auto began = std::chrono::steady_clock::now();
    int killed = 0;
    // Bounded in count and time.
    for (int i = 0; i < 40 && std::chrono::steady_clock::now() - began < std::chrono::seconds(120); ++i) {
        SCOPED_TRACE(i);
        {
            auto store = SettingsStore::open(data.path);
            const int level = std::uniform_int_distribution<int>(1, kLevels)(rng);
            for (int n = 1; n < level; ++n) store->raiseInt(keys::starsCount(n), 1);  // the way to it is open
            store->raiseInt(keys::starsCount(level), std::min(3, store->getInt(keys::starsCount(level), 0) + 1));
            store->raiseInt(keys::score(level),
                            store->getInt(keys::score(level), 0) + std::uniform_int_distribution<int>(50, 900)(rng));
            store->save();
        }
        const Bests device = deviceBests(data.path), cloud = cloudBests(data.path);
        GameProcess game(args);
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::uniform_real_distribution<double>(0.0, seconds * 1.25)(rng)));
        game.kill();
        killed += game.finish().signal == SIGKILL;
        expectNoneLower(device, deviceBests(data.path), "device");
        expectNoneLower(cloud, cloudBests(data.path), "cloud");
    }
    EXPECT_GE(killed, 10) << "the runs must be cut short";

    GameRun last = runGame(args);
    ASSERT_EQ(last.exitCode, 0) << last.err;
    const Bests device = deviceBests(data.path), cloud = cloudBests(data.path);
    for (int n = 1; n <= kLevels; ++n) {
        EXPECT_EQ(device.stars.at(n), cloud.stars.count(n) ? cloud.stars.at(n) : 0) << "stars of level " << n;
        EXPECT_EQ(device.scores.at(n), cloud.scores.count(n) ? cloud.scores.at(n) : 0) << "score of level " << n;
    }
}

}  // namespace
}  // namespace wb::test
