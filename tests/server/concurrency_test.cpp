// Two servers on one store, as two processes would be, hit at the same time: no write is lost and no
// account is made twice.
#include <thread>

#include "server_support.h"

namespace {

using wbtest::ServerTest;

// Races eight threads against two servers that share a store, then checks the state they leave
// behind. In the first test one player's currency, data and statistics are written through both
// servers; in the second, threads sign in with the same new device id. Totals and replies are
// looked at only after the threads are joined.
class ConcurrencyTest : public ServerTest {};

constexpr int threads = 8;
constexpr int rounds = 20;

TEST_P(ConcurrencyTest, ConcurrentWritesThroughTwoServersAreAllKept) {
    auto other = startAnother();
    ASSERT_TRUE(other);
    auto player = device("shared-phone");
    const int ports[] = {server_->port(), other->port()};
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Thread 3 uses the second server in round 0 and the first in round 1, so in each
                // round four threads are on either server.
                int port = ports[(t + r) % 2];
                // One sign-in gave this ticket, so both servers have to accept it.
                std::map<std::string, std::string> auth = {{"X-Authorization", player.ticket}};
                auto add = raw("AddUserVirtualCurrency", R"({"VirtualCurrency":"GC","Amount":1})",
                               "application/json", auth, port);
                // Each write has its own key, such as k3_7, so a lost one shows up as a missing
                // key among the 160.
                nlohmann::json data = {{"Data", {{"k" + std::to_string(t) + "_" + std::to_string(r), "1"}}}};
                auto update = raw("UpdateUserData", data.dump(), "application/json", auth, port);
                // A statistic belongs to one thread, which posts 0 to 19 in order, so the last
                // value must be 19.
                nlohmann::json stat = {
                    {"Statistics", {{{"StatisticName", "Level_" + std::to_string(t)}, {"Value", r}}}}};
                auto posted = raw("UpdatePlayerStatistics", stat.dump(), "application/json", auth, port);
                if (add.status != 200 || update.status != 200 || posted.status != 200) ++failures;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures.load(), 0);
    // Adding 0 reads the balance without changing it: 8 threads times 20 rounds of 1 gives 160.
    auto balance = post("AddUserVirtualCurrency", {{"VirtualCurrency", "GC"}, {"Amount", 0}}, player.ticket);
    EXPECT_EQ(balance.data()["Balance"], threads * rounds);
    auto data = post("GetUserData", nlohmann::json::object(), player.ticket).data();
    EXPECT_EQ(data["Data"].size(), static_cast<size_t>(threads * rounds));
    EXPECT_EQ(data["DataVersion"], threads * rounds);
    auto stats = post("GetPlayerStatistics", nlohmann::json::object(), player.ticket).data()["Statistics"];
    ASSERT_EQ(stats.size(), static_cast<size_t>(threads));
    for (const auto& s : stats) EXPECT_EQ(s["Value"], rounds - 1);
}

TEST_P(ConcurrencyTest, AFirstSignInRacingOnTwoServersMakesOneAccount) {
    auto other = startAnother();
    ASSERT_TRUE(other);
    const int ports[] = {server_->port(), other->port()};
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string deviceId = "racing-" + std::to_string(attempt);
        // Sized before the threads start, so each fills its own slot without a lock.
        std::vector<wbtest::Reply> replies(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                nlohmann::json body = {
                    {"TitleId", "WUMB"}, {"AndroidDeviceId", deviceId}, {"CreateAccount", true}};
                replies[t] =
                    raw("LoginWithAndroidDeviceID", body.dump(), "application/json", {}, ports[t % 2]);
            });
        }
        for (auto& w : workers) w.join();
        int created = 0;
        for (const auto& reply : replies) {
            ASSERT_EQ(reply.status, 200) << reply.body.dump();
            EXPECT_EQ(reply.data()["PlayFabId"], replies[0].data()["PlayFabId"]);
            created += reply.data()["NewlyCreated"].get<bool>() ? 1 : 0;
        }
        // One reply reports the new account; the other seven found it.
        EXPECT_EQ(created, 1);
    }
}

WB_ON_EVERY_STORE(ConcurrencyTest);

}  // namespace
