// The server's side of checked runs, on both stores: the bounds (runs per player per hour, the queue, a
// replay's CPU time), the log's one line per refused player, the store's best-only runs under a size cap,
// the player's own values of level boards, and the plain boards when an operator turns the checks off.
// The replayer here is a small script standing in for `wumbleton-server verify-run` (the online tests
// replay real runs through the real server process).
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "server/run_store.h"
#include "server/run_verifier.h"
#include "server_support.h"

namespace wbtest {
namespace {

constexpr const char* kHash = "0123456789abcdef";

nlohmann::json runBody(int level, int score, int stars = 1) {
    return {{"Level", level},        {"Seed", "42"},  {"ContentHash", kHash}, {"RulesVersion", 1},
            {"Score", score},        {"Stars", stars}, {"Events", "AQA="}};
}

class RunChecksTest : public ServerTest {
protected:
    // A replayer script answering `answer` (after `work`, shell commands) and the server restarted with it.
    void replayWith(const std::string& work, const std::string& answer, wbserver::RunChecks checks = {}) {
        const std::string script = folder_.empty() ? "/tmp/wb-replayer-" + wbserver::randomHex(4) : folder_ + "/replayer";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\ncat >/dev/null\n" << work << "\nprintf '%s\\n' '" << answer << "'\n";
        }
        ::chmod(script.c_str(), 0755);
        scripts_.push_back(script);
        checks.enabled = true;
        checks.verifier = script;
        server_.reset();
        config_.runChecks = checks;
        std::string error;
        server_ = wbserver::Server::start(config_, &error);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override {
        ServerTest::TearDown();
        for (const auto& s : scripts_) std::filesystem::remove(s);
    }
    nlohmann::json outcomeOf(const Player& p, int level) {
        nlohmann::json outcome;
        for (int i = 0; i < 300; ++i) {
            outcome = post("GetLevelRun", {{"Level", level}}, p.ticket).data().value("Outcome", nlohmann::json());
            if (outcome.is_object() && outcome.value("Status", "") != "Pending") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return outcome;
    }
    int64_t boardValue(const Player& reader, const std::string& name, const std::string& player) {
        auto r = post("GetLeaderboard", {{"StatisticName", name}, {"StartPosition", 0}, {"MaxResultsCount", 100}},
                      reader.ticket);
        for (const auto& e : r.data()["Leaderboard"])
            if (e.value("PlayFabId", "") == player) return e.value("StatValue", int64_t{-1});
        return -1;
    }
    std::vector<std::string> scripts_;
};

const char* kWon100 = R"({"verdict":"replayed","result":"won","score":100,"stars":1})";
const char* kLost = R"({"verdict":"replayed","result":"lost","score":40,"stars":0})";

TEST_P(RunChecksTest, RunsPerPlayerAreLimitedWithinTheHour) {
    wbserver::RunChecks checks;
    checks.runsPerPlayerPerHour = 2;
    replayWith("", kWon100, checks);
    Player ana = device("ana-device"), bob = device("bob-device");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
    Reply third = post("SubmitLevelRun", runBody(3, 100), ana.ticket);
    EXPECT_EQ(third.status, 429);
    EXPECT_EQ(third.errorCode(), 1199);
    EXPECT_EQ(third.body.value("error", ""), "APIClientRequestRateLimitExceeded");
    EXPECT_EQ(post("SubmitLevelRun", runBody(3, 100), bob.ticket).status, 200) << "the limit is the player's";
    advanceSeconds(3601);
    EXPECT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
}

TEST_P(RunChecksTest, ARunLeftPendingByAStoppedServerReadsAsDropped) {
    wbserver::RunChecks checks;
    checks.workers = 1;
    replayWith("sleep 2", kWon100, checks);
    Player ana = device("ana-device");
    ASSERT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
    ASSERT_EQ(post("SubmitLevelRun", runBody(4, 100), ana.ticket).status, 200);
    server_.reset();  // stops with the level 4 run still queued
    std::string error;
    server_ = wbserver::Server::start(config_, &error);
    ASSERT_TRUE(server_) << error;
    EXPECT_EQ(post("GetLevelRun", {{"Level", 4}}, ana.ticket).data()["Outcome"]["Status"], "Pending");
    advanceSeconds(31 * 60);
    EXPECT_EQ(post("GetLevelRun", {{"Level", 4}}, ana.ticket).data()["Outcome"]["Status"], "Dropped");
    EXPECT_EQ(outcomeOf(ana, 3).value("Status", ""), "Verified") << "the run being replayed was finished";
}

TEST_P(RunChecksTest, AFullQueueTurnsRunsAwayAsBusy) {
    wbserver::RunChecks checks;
    checks.workers = 1;
    checks.queueLength = 1;
    replayWith("sleep 1", kWon100, checks);
    std::vector<Player> players;
    int busy = 0, taken = 0;
    for (int i = 0; i < 4; ++i) {
        players.push_back(device("queued-" + std::to_string(i)));
        Reply r = post("SubmitLevelRun", runBody(5, 100), players.back().ticket);
        if (r.status == 503) {
            ++busy;
            EXPECT_EQ(r.errorCode(), 1123);
            EXPECT_EQ(outcomeOf(players.back(), 5).value("Status", ""), "Busy");
        } else {
            EXPECT_EQ(r.status, 200);
            ++taken;
        }
    }
    // One replay at a time and one waiting: of four runs sent within a second, two at most are taken.
    EXPECT_LE(taken, 2);
    EXPECT_GE(busy, 2);
}

TEST_P(RunChecksTest, AReplayOverItsCpuTimeIsStoppedAndRefused) {
    wbserver::RunChecks checks;
    checks.cpuSecondsPerRun = 1;
    replayWith("while :; do :; done", kWon100, checks);
    Player ana = device("ana-device");
    ASSERT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
    const auto outcome = outcomeOf(ana, 3);
    EXPECT_EQ(outcome.value("Status", ""), "Refused");
    EXPECT_NE(outcome.value("Reason", "").find("time"), std::string::npos) << outcome.dump();
    EXPECT_EQ(boardValue(ana, "Level_3", ana.id), -1);
}

TEST_P(RunChecksTest, RefusalsAreLoggedOncePerPlayerAndVerifiedRunsRankTheirBest) {
    replayWith("", kLost);
    Player ana = device("ana-device"), bob = device("bob-device");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
        EXPECT_EQ(outcomeOf(ana, 3).value("Status", ""), "Refused");
    }
    ASSERT_EQ(post("SubmitLevelRun", runBody(3, 100), bob.ticket).status, 200);
    EXPECT_EQ(outcomeOf(bob, 3).value("Status", ""), "Refused");
    int anaLines = 0, bobLines = 0;
    for (const auto& line : logLines()) {
        if (line.find("run refused") == std::string::npos) continue;
        anaLines += line.find(ana.id) != std::string::npos;
        bobLines += line.find(bob.id) != std::string::npos;
    }
    EXPECT_EQ(anaLines, 1);
    EXPECT_EQ(bobLines, 1);
    EXPECT_EQ(boardValue(ana, "Level_3", ana.id), -1);

    // A replayer that finds the posted 100 with one star: ranked, and a lower run later leaves it.
    replayWith("", kWon100);
    ASSERT_EQ(post("SubmitLevelRun", runBody(3, 100), ana.ticket).status, 200);
    EXPECT_EQ(outcomeOf(ana, 3).value("Status", ""), "Verified");
    EXPECT_EQ(boardValue(bob, "Level_3", ana.id), 100);
    // The posted stars must match as well as the score.
    ASSERT_EQ(post("SubmitLevelRun", runBody(4, 100, 3), ana.ticket).status, 200);
    EXPECT_EQ(outcomeOf(ana, 4).value("Status", ""), "Refused");
    EXPECT_EQ(boardValue(bob, "Level_4", ana.id), -1);
}

// The pool's last step, straight on the store: best runs only, unverified ones pruned first at the cap.
TEST_P(RunChecksTest, TheStoreKeepsTheBestRunOnlyAndStaysUnderItsCap) {
    std::string error;
    auto db = wbserver::openDatabase(config_.database, &error);
    ASSERT_TRUE(db) << error;
    std::vector<Player> p;
    for (int i = 0; i < 4; ++i) p.push_back(device("store-" + std::to_string(i)));
    const std::string events(1000, 'A');
    const int64_t perRun = static_cast<int64_t>(events.size() + 2 + 16 + 64);
    wbserver::RunChecks checks;
    checks.storeCapBytes = 3 * perRun;  // three runs fit
    wbserver::RunVerifier verifier(*db, checks, [this] { return now_.load(); }, nullptr);
    auto run = [&](const Player& who, int level, int score) {
        return wbserver::PendingRun{who.id, level, score, 1, "42", kHash, 1, events, now_.load()};
    };
    const wbserver::ReplayVerdict unknown{"unknown_content", "", 0, 0, 0.0, "no such level"};
    auto won = [](int score) { return wbserver::ReplayVerdict{"replayed", "won", score, 1, 0.0, ""}; };
    auto kept = [&](const Player& who, int level, const char* kind) {
        std::optional<wbserver::StoredRun> r;
        db->transaction([&](wbserver::Sql& sql) { r = wbserver::keptRun(sql, who.id, level, kind); });
        return r ? r->score : -1;
    };
    auto bytes = [&] {
        int64_t b = 0;
        db->transaction([&](wbserver::Sql& sql) { b = wbserver::keptRunBytes(sql); });
        return b;
    };

    verifier.record(run(p[0], 2, 500), won(500));
    advanceSeconds(1);
    verifier.record(run(p[0], 2, 300), won(300));  // verified, but not better
    EXPECT_EQ(kept(p[0], 2, "verified"), 500);
    EXPECT_EQ(boardValue(p[1], "Level_2", p[0].id), 500);
    verifier.record(run(p[0], 2, 700), won(700));
    EXPECT_EQ(kept(p[0], 2, "verified"), 700);
    EXPECT_EQ(boardValue(p[1], "Level_2", p[0].id), 700);
    EXPECT_EQ(bytes(), perRun) << "the older run is gone";

    advanceSeconds(1);
    verifier.record(run(p[1], 2, 900), unknown);
    advanceSeconds(1);
    verifier.record(run(p[2], 2, 900), unknown);
    EXPECT_EQ(kept(p[1], 2, "unverified"), 900);
    EXPECT_EQ(boardValue(p[3], "Level_2", p[1].id), -1) << "unverified runs are never ranked";
    EXPECT_EQ(bytes(), 3 * perRun);
    // A fourth run: the oldest unverified one makes room.
    advanceSeconds(1);
    verifier.record(run(p[3], 2, 400), won(400));
    EXPECT_EQ(kept(p[1], 2, "unverified"), -1);
    EXPECT_EQ(kept(p[2], 2, "unverified"), 900);
    EXPECT_EQ(kept(p[3], 2, "verified"), 400);
    EXPECT_EQ(bytes(), 3 * perRun);
    // Only verified runs left and no room: the score ranks, the run is not kept.
    verifier.record(run(p[2], 3, 100), won(100));
    verifier.record(run(p[1], 3, 200), won(200));
    EXPECT_EQ(kept(p[1], 3, "verified"), -1);
    EXPECT_EQ(boardValue(p[0], "Level_3", p[1].id), 200);
    nlohmann::json outcome;
    db->transaction([&](wbserver::Sql& sql) { outcome = *wbserver::runOutcome(sql, p[1].id, 3, now_.load()); });
    EXPECT_EQ(outcome["Status"], "Verified");
    EXPECT_NE(outcome["Reason"].get<std::string>().find("full"), std::string::npos) << outcome.dump();
    EXPECT_LE(bytes(), checks.storeCapBytes);
}

TEST_P(RunChecksTest, APlainLevelStatisticIsThePlayersOwnWhileOtherStatisticsRank) {
    replayWith("", kWon100);
    Player ana = device("ana-device"), bob = device("bob-device");
    ASSERT_EQ(post("UpdatePlayerStatistics",
                   {{"Statistics", {{{"StatisticName", "Level_4"}, {"Value", 2147483647}},
                                    {{"StatisticName", "Level"}, {"Value", 5}}}}},
                   ana.ticket)
                  .status,
              200);
    EXPECT_EQ(boardValue(bob, "Level_4", ana.id), -1);
    EXPECT_EQ(boardValue(bob, "Level", ana.id), 5) << "only level boards wait for runs";
    auto own = post("GetPlayerStatistics", {{"StatisticNames", {"Level_4", "Level"}}}, ana.ticket).data();
    EXPECT_EQ(own["Statistics"], nlohmann::json::parse(R"([{"StatisticName":"Level","Value":5,"Version":0},
        {"StatisticName":"Level_4","Value":2147483647,"Version":0}])"));
    auto combined = post("GetPlayerCombinedInfo",
                         {{"InfoRequestParameters", {{"GetPlayerStatistics", true}}}}, ana.ticket);
    EXPECT_EQ(combined.data()["InfoResultPayload"]["PlayerStatistics"].size(), 2u) << combined.body.dump();
    // Another player's view of ana's profile holds no own values.
    auto theirs = post("GetPlayerStatistics", {{"StatisticNames", {"Level_4"}}}, bob.ticket).data();
    EXPECT_TRUE(theirs["Statistics"].empty());
}

TEST_P(RunChecksTest, WithChecksOffTheBoardsRankPlainValuesAndRunsAreNotTaken) {
    Player ana = device("ana-device");
    ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_4"}, {"Value", 321}}}}},
                   ana.ticket)
                  .status,
              200);
    EXPECT_EQ(boardValue(ana, "Level_4", ana.id), 321);
    for (const char* call : {"SubmitLevelRun", "GetLevelRun", "GetLevelRunOwners"}) {
        Reply r = post(call, runBody(4, 321), ana.ticket);
        EXPECT_EQ(r.status, 400) << call;
        EXPECT_EQ(r.errorCode(), 1071) << call;
    }
}

WB_ON_EVERY_STORE(RunChecksTest);

}  // namespace
}  // namespace wbtest
