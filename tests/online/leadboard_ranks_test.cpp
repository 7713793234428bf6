// The places the game is given on a level's board, end to end on a server keeping its players in SQLite
// and on one keeping them in PostgreSQL: the player at the top, second, in the middle, at the bottom, tied
// with a player who reached the score first, and without a score of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/online/data_manager.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_manager.h"
#include "game/ui/menu_manager.h"
#include "game_server_support.h"
#include "support/temp_dir.h"

namespace {

using wb::online::NetworkManager;

struct RankCase {
    const char* what;
    int level;                   // one board a case
    int score;                   // the player's own; 0: none
    std::vector<int> positions;  // the places handed to the game, in the backend's order
    int youAt;                   // where the player is in the window, -1: not in it
};

class LeadboardRanks : public ::testing::TestWithParam<std::string> {};

TEST_P(LeadboardRanks, TheWindowAroundThePlayerHasTheRightPlaces) {
    wbtest::TempDir serverDir{"wb_ranks_server_"};
    std::string reason;
    const std::string db = wbtest::testDatabase(GetParam(), serverDir.path(), &reason);
    if (db.empty()) {
        if (std::getenv("WB_SKIP_POSTGRES")) GTEST_SKIP() << "PostgreSQL skipped by WB_SKIP_POSTGRES: " << reason;
        FAIL() << "PostgreSQL cannot run: " << reason << " (set WB_SKIP_POSTGRES=1 to skip it knowingly)";
    }
    wbtest::ServerProcess server(db);
    server.start({"--no-run-checks"});  // the boards are filled by plain statistics

    auto range = [](int from, int to) {
        std::vector<int> out;
        for (int p = from; p <= to; ++p) out.push_back(p);
        return out;
    };
    // Twenty players score 2000, 1900 ... 100 on every board below.
    const std::vector<RankCase> cases = {
        {"at the top", 1, 5000, range(0, 9), 0},
        {"second", 2, 1950, range(0, 9), 1},
        {"in the middle", 3, 1050, range(6, 15), 4},
        {"at the bottom", 4, 50, range(11, 20), 9},
        {"tied: after the one who reached it first", 5, 1500, range(2, 11), 4},
        {"without a score: the top of the board", 6, 0, range(0, 9), -1},
    };
    for (int i = 0; i < 20; ++i) {
        std::map<std::string, int> scores;
        for (const RankCase& c : cases) scores["Level_" + std::to_string(c.level)] = 2000 - 100 * i;
        wbtest::boardPlayer(server.url(), "ranked" + std::to_string(i), scores);
    }

    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), server.url(), 1);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    for (const RankCase& c : cases) {
        if (c.score > 0) NetworkManager::dataManager->dataManager->SetPlayerScore(c.level, c.score);
    }
    d.frames(2);

    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.what);
        d.store().setInt(wb::keys::OpenLevel, c.level);
        NetworkManager::leadboardList.clear();
        wb::MenuManager::OnMenuLeadboard.raise();
        ASSERT_TRUE(d.framesUntil([] { return !NetworkManager::leadboardList.empty(); }));
        const auto& rows = NetworkManager::leadboardList;
        std::vector<int> positions;
        int you = -1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            positions.push_back(rows[i].position);
            if (NetworkManager::IsYou(rows[i].userID)) you = static_cast<int>(i);
        }
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(you, c.youAt);
        if (you >= 0) {
            EXPECT_EQ(rows[static_cast<std::size_t>(you)].score, c.score);
        }
        for (std::size_t i = 1; i < rows.size(); ++i) {
            EXPECT_GE(rows[i - 1].score, rows[i].score) << "best first";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, LeadboardRanks, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
