// Scores nobody can forge, end to end on the real server process: a level's run posted with its score is
// played again by the server, and only a run whose replay wins with the posted score and stars reaches the
// level's board. Runs changed after the game made them (a raised score, cut events, another seed, another
// level's content) are refused or kept unverified, and never ranked; a plain statistic is the player's own.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "game/level/level_fingerprint.h"
#include "game/level/level_data.h"
#include "game/online/level_run.h"
#include "game/rules/rules_version.h"
#include "game/shooting/mainscript.h"
#include "online/game_server_support.h"
#include "support/temp_dir.h"
#include "tools/bot/bot.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/wb-runs.XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
};

struct Client {
    std::string url, ticket, id;

    nlohmann::json call(const std::string& name, const nlohmann::json& body, int* status = nullptr) const {
        httplib::Client http(url);
        http.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
        auto r = http.Post("/Client/" + name, headers, body.dump(), "application/json");
        if (status) *status = r ? r->status : 0;
        if (!r) return nullptr;
        return nlohmann::json::parse(r->body, nullptr, false);
    }
};

Client signIn(const std::string& url, const std::string& name) {
    Client c{url, "", ""};
    auto login = c.call("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", "runs-" + name}, {"CreateAccount", true}});
    c.ticket = login["data"]["SessionTicket"].get<std::string>();
    c.id = login["data"]["PlayFabId"].get<std::string>();
    c.call("UpdateUserTitleDisplayName", {{"DisplayName", name}});
    return c;
}

// The outcome of the player's latest run of `level` once the server has judged it (bounded wait).
nlohmann::json outcomeOf(const Client& c, int level) {
    nlohmann::json outcome;
    for (int i = 0; i < 900; ++i) {
        auto answer = c.call("GetLevelRun", {{"Level", level}});
        outcome = answer["data"].value("Outcome", nlohmann::json());
        if (outcome.is_object() && outcome.value("Status", "") != "Pending") return outcome;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return outcome;
}

// The board's value of `player` on `level`, or -1 when the player is not on it.
int64_t boardValue(const Client& reader, int level, const std::string& player) {
    auto board = reader.call("GetLeaderboard", {{"StatisticName", "Level_" + std::to_string(level)},
                                                {"StartPosition", 0}, {"MaxResultsCount", 100}});
    for (const auto& entry : board["data"]["Leaderboard"])
        if (entry.value("PlayFabId", "") == player) return entry.value("StatValue", int64_t{-1});
    return -1;
}

int64_t ownValue(const Client& c, int level) {
    auto stats = c.call("GetPlayerStatistics", {{"StatisticNames", {"Level_" + std::to_string(level)}}});
    for (const auto& s : stats["data"]["Statistics"]) return s.value("Value", int64_t{-1});
    return -1;
}

class RunChecksE2E : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        const std::string db = wbtest::testDatabase(GetParam(), folder_.path, &why);
        if (db.empty()) {
            if (std::getenv("WB_SKIP_POSTGRES")) GTEST_SKIP() << "PostgreSQL skipped by WB_SKIP_POSTGRES: " << why;
            FAIL() << "PostgreSQL cannot run: " << why << " (set WB_SKIP_POSTGRES=1 to skip it knowingly)";
        }
        server_ = std::make_unique<wbtest::ServerProcess>(db);
        // Replays under the sanitizers take several times their normal CPU.
        server_->start({"--run-cpu-seconds", "120", "--run-workers", "3"});
    }

    Folder folder_;
    std::unique_ptr<wbtest::ServerProcess> server_;
};

TEST_P(RunChecksE2E, OnlyRunsThatReplayToTheirScoreReachTheBoard) {
    constexpr int kLevel = 9;  // a level without a card: a card's popup would hold the shots
    // The honest run, as the game makes it: the bot plays the level and its presses are the run.
    wb::bot::Recording recording;
    wb::bot::RunOptions options;
    options.level = kLevel;
    options.seed = 7;
    options.record = &recording;
    const wb::bot::BotResult played = wb::bot::runGame(options);
    ASSERT_EQ(played.result, "won") << played.toJson();
    wb::online::LevelRun run;
    run.level = kLevel;
    run.seed = recording.seed;
    // The recording says what it was made for; the game's own hash of the level agrees.
    run.contentHash = recording.content;
    run.rulesVersion = recording.rules;
    EXPECT_EQ(run.contentHash, wb::levelContentHash(WB_CONTENT_DIR, kLevel));
    EXPECT_EQ(run.rulesVersion, wb::kRulesVersion);
    for (const auto& e : recording.events) run.events.push_back({e.frame, e.down, e.screen.x, e.screen.y});

    auto cut = run;
    cut.events.resize(cut.events.size() / 2);
    auto reseeded = run;
    reseeded.seed += 1;
    auto otherContent = run;
    otherContent.contentHash = "0123456789abcdef";
    auto otherLevel = run;  // level 2's presses posted as level 3, with level 3's true hash
    otherLevel.level = 3;
    otherLevel.contentHash = wb::levelContentHash(WB_CONTENT_DIR, 3).value();
    auto otherRules = run;
    otherRules.rulesVersion = wb::kRulesVersion + 1;
    // A run of the rules before runs carried the view's strip and the card's own press.
    auto olderRules = run;
    olderRules.rulesVersion = wb::kRulesVersion - 1;

    const struct Case {
        const char* player;
        wb::online::LevelRun run;
        int scoreChange;
        const char* status;
    } cases[] = {
        {"honest", run, 0, "Verified"},          {"raised", run, 10, "Refused"},
        {"cut", cut, 0, "Refused"},              {"reseeded", reseeded, 0, "Refused"},
        {"elsewhere", otherContent, 0, "Unverified"}, {"newer", otherRules, 0, "Unverified"},
        {"swapped", otherLevel, 0, "Refused"},   {"older", olderRules, 0, "Unverified"},
    };
    std::vector<Client> players;
    for (const Case& c : cases) {
        players.push_back(signIn(server_->url(), c.player));
        const int score = played.score + c.scoreChange;
        int status = 0;
        auto answer = players.back().call("SubmitLevelRun", wb::online::submitRunRequest(c.run, score, played.stars),
                                          &status);
        EXPECT_EQ(status, 200) << c.player << ": " << answer.dump();
        EXPECT_EQ(answer["data"]["Status"], "Pending");
        // The game posts the plain statistic as well (cloud progress): the player's own value only.
        players.back().call("UpdatePlayerStatistics",
                            {{"Statistics", {{{"StatisticName", "Level_" + std::to_string(c.run.level)}, {"Value", score}}}}});
    }
    // A forger without a run.
    Client forger = signIn(server_->url(), "forger");
    forger.call("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_2"}, {"Value", 2147483647}}}}});

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.player);
        const nlohmann::json outcome = outcomeOf(players[i], c.run.level);
        EXPECT_EQ(outcome.value("Status", ""), c.status) << outcome.dump();
        const int64_t expected = std::string(c.status) == "Verified" ? played.score : -1;
        EXPECT_EQ(boardValue(players[i], c.run.level, players[i].id), expected);
        // What the player reads back is its own posted best, as cloud progress expects.
        EXPECT_EQ(ownValue(players[i], c.run.level), played.score + c.scoreChange);
    }
    EXPECT_EQ(boardValue(forger, 2, forger.id), -1);
    EXPECT_EQ(ownValue(forger, 2), 2147483647);

    // The verified run is there to watch, for every player; the refused and unverified ones are not.
    auto watched = forger.call("GetLevelRun", {{"Level", kLevel}, {"PlayFabId", players[0].id}});
    ASSERT_TRUE(watched["data"].contains("Run")) << watched.dump();
    const auto& kept = watched["data"]["Run"];
    EXPECT_EQ(kept["DisplayName"], "honest");
    EXPECT_EQ(kept["Score"], played.score);
    EXPECT_FALSE(watched["data"].contains("Outcome")) << "another player's outcome is the player's own business";
    auto back = wb::online::runFromJson(kept);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, run);
    auto owners = forger.call("GetLevelRunOwners", {{"Level", kLevel}, {"PlayFabIds", {players[0].id, players[1].id, players[4].id}}});
    EXPECT_EQ(owners["data"]["PlayFabIds"], nlohmann::json::array({players[0].id}));
}

TEST_P(RunChecksE2E, MalformedRunsAreRefusedWithTheBackendsEnvelope) {
    Client c = signIn(server_->url(), "malformed");
    wb::online::LevelRun run{2, 7, wb::levelContentHash(WB_CONTENT_DIR, 2).value(), wb::kRulesVersion, {}};
    const nlohmann::json good = wb::online::submitRunRequest(run, 100, 1);
    const struct {
        const char* field;
        nlohmann::json value;
    } cases[] = {
        {"Level", 0}, {"Score", -1}, {"Stars", 4}, {"Seed", "x"}, {"ContentHash", "XYZ"}, {"Events", "@@@@"},
        {"Events", std::string(50000, 'A')},
    };
    for (const auto& bad : cases) {
        nlohmann::json body = good;
        body[bad.field] = bad.value;
        int status = 0;
        auto answer = c.call("SubmitLevelRun", body, &status);
        EXPECT_EQ(status, 400) << bad.field;
        EXPECT_EQ(answer.value("errorCode", 0), 1000) << bad.field << ": " << answer.dump();
    }
    // Without a ticket: the backend's refusal.
    Client anonymous{server_->url(), "", ""};
    int status = 0;
    auto answer = anonymous.call("SubmitLevelRun", good, &status);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(answer.value("errorCode", 0), 1074);
    // Well-formed on the surface, not a run inside: the replayer refuses it.
    nlohmann::json hollow = good;
    hollow["Events"] = "AAAA";
    c.call("SubmitLevelRun", hollow, &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(outcomeOf(c, 2).value("Status", ""), "Refused");
}

// The game itself: a device signed in to the server plays level 2 to a win, aiming as the bot aims; the
// run it recorded rides with its score and the server ranks the score once the replay agrees.
TEST_P(RunChecksE2E, TheGamesOwnWinReachesTheBoardThroughItsRun) {
    constexpr int kLevel = 9;  // a level without a card: a card's popup would hold the shots
    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), server_->url(), kLevel);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    ASSERT_TRUE(d.play());
    uint64_t seed = 1;
    bool ended = false;
    for (int frame = 0; frame < 60 * 60 * 5 && !ended; ++frame) {
        wb::mainscript* m = wb::mainscript::Instance();
        if (m && m->readyToShoot() && wb::LevelData::LimitAmount() > 0.f) {
            if (std::optional<wb::Vec2> aim = wb::bot::aimPoint(seed++)) {
                d.engine().input().queue({wb::InputEvent::Type::pointerDown, *aim});
                d.frames(6);
                d.engine().input().queue({wb::InputEvent::Type::pointerUp, *aim});
            }
        }
        d.frames(1);
        const auto s = wb::GameEvent::currentStatus();
        ended = s == wb::GameState::WinMenu || s == wb::GameState::GameOver || s == wb::GameState::OutOfMoves;
    }
    ASSERT_EQ(wb::GameEvent::currentStatus(), wb::GameState::WinMenu);
    const int won = wb::mainscript::score;
    d.frames(10);  // the score and its run go out
    const std::string player = d.userId();
    Client reader = signIn(server_->url(), "reader");
    int64_t ranked = -1;
    for (int i = 0; i < 600 && ranked < 0; ++i) {
        ranked = boardValue(reader, kLevel, player);
        if (ranked < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(ranked, won);
    auto watched = reader.call("GetLevelRun", {{"Level", kLevel}, {"PlayFabId", player}});
    EXPECT_TRUE(watched["data"].contains("Run")) << watched.dump();
}

INSTANTIATE_TEST_SUITE_P(Stores, RunChecksE2E, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
