// A player's records: statistics, user data with its version, and virtual currency balances.
#include <climits>

#include "server_support.h"

namespace {

using wbtest::ServerTest;

class RecordsTest : public ServerTest {};

nlohmann::json stat(const std::string& name, int64_t value) {
    return {{"StatisticName", name}, {"Value", value}};
}

TEST_P(RecordsTest, StatisticsKeepTheLatestValueOfEachNameSent) {
    auto player = device("stats");
    ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {stat("Level", 8), stat("Level_7", 1200)}}},
                   player.ticket)
                  .status,
              200);
    ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {stat("Level", 9)}}}, player.ticket).status,
              200);
    ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {stat("Level_2", -5)}}}, player.ticket).status,
              200);

    auto all = post("GetPlayerStatistics", nlohmann::json::object(), player.ticket).data()["Statistics"];
    ASSERT_EQ(all.size(), 3u);
    std::map<std::string, int64_t> values;
    for (const auto& s : all) {
        values[s["StatisticName"]] = s["Value"];
        EXPECT_EQ(s["Version"], 0);
    }
    EXPECT_EQ(values, (std::map<std::string, int64_t>{{"Level", 9}, {"Level_7", 1200}, {"Level_2", -5}}));

    auto some = post("GetPlayerStatistics", {{"StatisticNames", {"Level_7", "Level_99"}}}, player.ticket)
                    .data()["Statistics"];
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0]["Value"], 1200);
    EXPECT_EQ(post("GetPlayerStatistics", {{"StatisticNames", nlohmann::json::array()}}, player.ticket)
                  .data()["Statistics"],
              nlohmann::json::array());

    auto duplicate = post("UpdatePlayerStatistics", {{"Statistics", {stat("Level", 10), stat("Level", 11)}}},
                          player.ticket);
    EXPECT_EQ(duplicate.errorCode(), 1253);
    EXPECT_EQ(
        post("UpdatePlayerStatistics", {{"Statistics", {stat("Level 3", 1)}}}, player.ticket).errorCode(),
        1000);
    // A refused update changes nothing, not even its valid entries.
    EXPECT_EQ(post("GetPlayerStatistics", {{"StatisticNames", {"Level"}}}, player.ticket)
                  .data()["Statistics"][0]["Value"],
              9);
}

TEST_P(RecordsTest, UserDataChangesOnlyTheKeysSentAndCountsVersions) {
    auto player = device("data");
    auto update = [&](const nlohmann::json& body) { return post("UpdateUserData", body, player.ticket); };
    EXPECT_EQ(update({{"Data", {{"StarsLevel_1", "3"}, {"StarsLevel_2", "1"}}}}).data()["DataVersion"], 1);
    EXPECT_EQ(update({{"Data", {{"StarsLevel_2", "2"}, {"StarsLevel_3", "3"}}}}).data()["DataVersion"], 2);
    EXPECT_EQ(update({{"Data", {{"StarsLevel_1", nullptr}}}}).data()["DataVersion"],
              3);  // null removes a key
    EXPECT_EQ(update({{"KeysToRemove", {"StarsLevel_3"}}}).data()["DataVersion"], 4);
    EXPECT_EQ(update({{"Data", {{"  StarsLevel_9  ", "1"}}}}).data()["DataVersion"], 5);  // keys are trimmed
    EXPECT_EQ(update({{"Data", nlohmann::json::object()}}).data()["DataVersion"], 5);     // nothing to change

    struct Refused {
        const char* what;
        nlohmann::json body;
    };
    for (const auto& r :
         {Refused{"key starting with !", {{"Data", {{"!admin", "1"}}}}},
          Refused{"empty key", {{"Data", {{"   ", "1"}}}}},
          Refused{"value too large", {{"Data", {{"big", std::string(10001, 'x')}}}}},
          Refused{"unknown permission", {{"Data", {{"a", "1"}}}, {"Permission", "Secret"}}}}) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(update(r.body).errorCode(), 1000);
    }

    auto data = post("GetUserData", nlohmann::json::object(), player.ticket).data();
    EXPECT_EQ(data["DataVersion"], 5);
    ASSERT_EQ(data["Data"].size(), 2u);
    EXPECT_EQ(data["Data"]["StarsLevel_2"]["Value"], "2");
    EXPECT_EQ(data["Data"]["StarsLevel_2"]["Permission"], "Private");
    EXPECT_TRUE(data["Data"]["StarsLevel_2"]["LastUpdated"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(data["Data"]["StarsLevel_9"]["Value"], "1");

    auto filtered = post("GetUserData", {{"Keys", {"StarsLevel_9"}}}, player.ticket).data()["Data"];
    EXPECT_EQ(filtered.size(), 1u);
    EXPECT_EQ(post("GetUserData", {{"IfChangedFromDataVersion", 5}}, player.ticket).data()["Data"],
              nlohmann::json::object());
    EXPECT_EQ(post("GetUserData", {{"IfChangedFromDataVersion", 4}}, player.ticket).data()["Data"].size(),
              2u);
    EXPECT_EQ(post("GetUserData", {{"PlayFabId", "0000000000000000"}}, player.ticket).errorCode(), 1001);
}

TEST_P(RecordsTest, CurrencyBalancesMoveByTheAmountsSent) {
    auto player = device("gems");
    struct Step {
        const char* call;
        int64_t amount;
        int64_t balance;
    };
    const Step steps[] = {
        {"AddUserVirtualCurrency", 0, 0},  // reading a balance never set
        {"AddUserVirtualCurrency", 30, 30},
        {"AddUserVirtualCurrency", 20, 50},
        {"SubtractUserVirtualCurrency", 15, 35},
        {"SubtractUserVirtualCurrency", 50, -15},  // may go below zero, as the real service does
        {"AddUserVirtualCurrency", -5, -20},       // a negative add lowers the balance
        {"AddUserVirtualCurrency", INT32_MAX, INT32_MAX - 20},
        {"AddUserVirtualCurrency", 100, INT32_MAX},  // never past the 32-bit range
        {"SubtractUserVirtualCurrency", INT32_MAX, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.call) + " " + std::to_string(s.amount));
        auto reply = post(s.call, {{"VirtualCurrency", "GC"}, {"Amount", s.amount}}, player.ticket);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        EXPECT_EQ(reply.data()["Balance"], s.balance);
        EXPECT_EQ(reply.data()["VirtualCurrency"], "GC");
        EXPECT_EQ(reply.data()["PlayFabId"], player.id);
    }
    EXPECT_EQ(
        post("GetUserInventory", nlohmann::json::object(), player.ticket).data()["VirtualCurrency"]["GC"], 0);
    EXPECT_EQ(
        post("AddUserVirtualCurrency", {{"VirtualCurrency", "XX"}, {"Amount", 1}}, player.ticket).errorCode(),
        1051);
    EXPECT_EQ(post("AddUserVirtualCurrency", {{"VirtualCurrency", "GC"}}, player.ticket).errorCode(), 1000);
    // Another player's balance is untouched.
    auto other = device("gems-other");
    EXPECT_EQ(post("AddUserVirtualCurrency", {{"VirtualCurrency", "GC"}, {"Amount", 0}}, other.ticket)
                  .data()["Balance"],
              0);
}

WB_ON_EVERY_STORE(RecordsTest);

}  // namespace
