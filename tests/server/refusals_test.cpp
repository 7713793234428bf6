// Requests the server must refuse, each with the backend's error envelope, and nothing changed by them.
#include "server/database.h"
#include "server_support.h"

namespace {

using wbtest::ServerTest;

class RefusalTest : public ServerTest {};

enum class Ticket { none, valid, wrong, expired };

struct Refusal {
    const char* what;
    const char* call;
    std::string body;
    const char* contentType;
    Ticket ticket;
    int status;
    int errorCode;
    const char* field;  // the field errorDetails must name, if any
};

TEST_P(RefusalTest, EveryBadRequestGetsTheErrorEnvelope) {
    const std::string oversized = R"({"Data":{"k":")" + std::string(70 * 1024, 'x') + R"("}})";
    const Refusal cases[] = {
        {"no ticket", "GetUserData", "{}", "application/json", Ticket::none, 401, 1074, nullptr},
        {"wrong ticket", "GetUserData", "{}", "application/json", Ticket::wrong, 401, 1100, nullptr},
        {"expired ticket", "GetUserData", "{}", "application/json", Ticket::expired, 401, 1100, nullptr},
        {"text content type", "GetUserData", "{}", "text/plain", Ticket::valid, 400, 1144, nullptr},
        {"form content type", "LoginWithCustomID", "{}", "application/x-www-form-urlencoded", Ticket::none,
         400, 1144, nullptr},
        {"malformed JSON", "UpdateUserData", R"({"Data": {"a": "1")", "application/json", Ticket::valid, 400,
         1071, nullptr},
        {"JSON that is not an object", "UpdateUserData", "[1, 2]", "application/json", Ticket::valid, 400,
         1071, nullptr},
        {"body over the limit", "UpdateUserData", oversized, "application/json", Ticket::valid, 413, 1071,
         nullptr},
        {"unknown call", "DeleteEverything", "{}", "application/json", Ticket::valid, 404, 1071, nullptr},
        {"statistics not a list", "UpdatePlayerStatistics", R"({"Statistics": "Level"})", "application/json",
         Ticket::valid, 400, 1000, "Statistics"},
        {"statistic value as text", "UpdatePlayerStatistics",
         R"({"Statistics": [{"StatisticName": "Level", "Value": "9"}]})", "application/json", Ticket::valid,
         400, 1000, "Value"},
        {"statistic value beyond 32 bits", "UpdatePlayerStatistics",
         R"({"Statistics": [{"StatisticName": "Level", "Value": 2147483648}]})", "application/json",
         Ticket::valid, 400, 1000, "Value"},
        {"statistic without a name", "UpdatePlayerStatistics", R"({"Statistics": [{"Value": 3}]})",
         "application/json", Ticket::valid, 400, 1000, "StatisticName"},
        {"currency amount with a fraction", "AddUserVirtualCurrency",
         R"({"VirtualCurrency": "GC", "Amount": 1.5})", "application/json", Ticket::valid, 400, 1000,
         "Amount"},
        {"display name as a number", "UpdateUserTitleDisplayName", R"({"DisplayName": 12345})",
         "application/json", Ticket::valid, 400, 1000, "DisplayName"},
        {"display name too long", "UpdateUserTitleDisplayName",
         R"({"DisplayName": "abcdefghijklmnopqrstuvwxyz"})", "application/json", Ticket::valid, 400, 1000,
         "DisplayName"},
        {"user data value not text", "UpdateUserData", R"({"Data": {"StarsLevel_1": 3}})", "application/json",
         Ticket::valid, 400, 1000, "Data"},
        {"user data keys not text", "GetUserData", R"({"Keys": [1]})", "application/json", Ticket::valid, 400,
         1000, "Keys"},
        {"create flag as text", "LoginWithCustomID",
         R"({"TitleId": "WUMB", "CustomId": "c1", "CreateAccount": "yes"})", "application/json", Ticket::none,
         400, 1000, "CreateAccount"},
        {"sign-in without a title", "LoginWithCustomID", R"({"CustomId": "c1", "CreateAccount": true})",
         "application/json", Ticket::none, 400, 1000, "TitleId"},
        {"sign-in for another title", "LoginWithCustomID",
         R"({"TitleId": "ABCD", "CustomId": "c1", "CreateAccount": true})", "application/json", Ticket::none,
         400, 1004, nullptr},
        {"custom id too long", "LoginWithCustomID",
         R"({"TitleId": "WUMB", "CreateAccount": true, "CustomId": ")" + std::string(101, 'c') + R"("})",
         "application/json", Ticket::none, 400, 1000, "CustomId"},
        {"text that is not UTF-8", "UpdateUserTitleDisplayName", "{\"DisplayName\": \"ab\xff\xfe\"}",
         "application/json", Ticket::valid, 400, 1071, nullptr},
        {"no results asked for", "GetLeaderboard",
         R"({"StatisticName": "Level", "StartPosition": 0, "MaxResultsCount": 0})", "application/json",
         Ticket::valid, 400, 1000, "MaxResultsCount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto player = device(std::string("refused-") + c.what);
        std::map<std::string, std::string> headers;
        if (c.ticket == Ticket::valid) headers["X-Authorization"] = player.ticket;
        if (c.ticket == Ticket::wrong) headers["X-Authorization"] = std::string(64, 'a');
        if (c.ticket == Ticket::expired) {
            headers["X-Authorization"] = player.ticket;
            advanceSeconds(24 * 3600 + 1);
        }
        auto reply = raw(c.call, c.body, c.contentType, headers);
        EXPECT_EQ(reply.status, c.status) << reply.body.dump();
        ASSERT_TRUE(reply.body.is_object()) << "no envelope";
        EXPECT_EQ(reply.body["code"], c.status);
        EXPECT_EQ(reply.errorCode(), c.errorCode) << reply.body.dump();
        EXPECT_TRUE(reply.body["error"].is_string());
        EXPECT_TRUE(reply.body["errorMessage"].is_string());
        if (c.field) {
            EXPECT_TRUE(reply.body["errorDetails"].contains(c.field)) << reply.body.dump();
        }
        // Nothing the refused request carried was stored.
        auto fresh = device(std::string("refused-") + c.what);
        auto data = post("GetUserData", nlohmann::json::object(), fresh.ticket);
        EXPECT_EQ(data.data()["Data"], nlohmann::json::object());
        auto stats = post("GetPlayerStatistics", nlohmann::json::object(), fresh.ticket);
        EXPECT_EQ(stats.data()["Statistics"], nlohmann::json::array());
    }
}

TEST_P(RefusalTest, ATicketOnlyReachesItsOwnPlayer) {
    auto ana = device("ana-phone");
    auto bo = device("bo-phone");
    ASSERT_EQ(post("UpdateUserData", {{"Data", {{"secret", "ana"}}}}, ana.ticket).status, 200);
    ASSERT_EQ(
        post("UpdateUserData", {{"Data", {{"shown", "ana"}}}, {"Permission", "Public"}}, ana.ticket).status,
        200);

    // Bo asks for Ana's data with his own ticket: only her public keys come back.
    auto seen = post("GetUserData", {{"PlayFabId", ana.id}}, bo.ticket);
    ASSERT_EQ(seen.status, 200);
    EXPECT_FALSE(seen.data()["Data"].contains("secret"));
    EXPECT_EQ(seen.data()["Data"]["shown"]["Value"], "ana");
    // ... and not her private records through the combined info.
    auto combined =
        post("GetPlayerCombinedInfo",
             {{"PlayFabId", ana.id}, {"InfoRequestParameters", {{"GetUserData", true}}}}, bo.ticket);
    EXPECT_EQ(combined.status, 400);
    // Writes with Bo's ticket land on Bo, whatever the body names.
    ASSERT_EQ(
        post("UpdatePlayerStatistics",
             {{"PlayFabId", ana.id}, {"Statistics", {{{"StatisticName", "Level"}, {"Value", 9}}}}}, bo.ticket)
            .status,
        200);
    EXPECT_EQ(post("GetPlayerStatistics", nlohmann::json::object(), ana.ticket).data()["Statistics"],
              nlohmann::json::array());
    EXPECT_EQ(
        post("GetPlayerStatistics", nlohmann::json::object(), bo.ticket).data()["Statistics"][0]["Value"], 9);
}

TEST_P(RefusalTest, TicketsExpireAndANewSignInGetsAFreshOne) {
    auto first = device("expiring");
    advanceSeconds(23 * 3600);
    EXPECT_EQ(post("GetUserData", nlohmann::json::object(), first.ticket).status, 200);
    advanceSeconds(3600);
    EXPECT_EQ(post("GetUserData", nlohmann::json::object(), first.ticket).errorCode(), 1100);
    auto again = device("expiring");
    EXPECT_EQ(again.id, first.id);
    EXPECT_NE(again.ticket, first.ticket);
    EXPECT_EQ(again.ticket.size(), 64u);  // 256 bits in hexadecimal
    EXPECT_EQ(post("GetUserData", nlohmann::json::object(), again.ticket).status, 200);

    // Expired tickets do not pile up: the server's sweep clears them all at once, whoever they belonged to.
    for (int i = 0; i < 20; ++i) device("leaving-" + std::to_string(i));
    advanceSeconds(24 * 3600 + 1);
    device("arriving-1");
    device("arriving-2");
    server_->sweepNow();
    std::string error;
    auto db = wbserver::openDatabase(config_.database, &error);
    ASSERT_TRUE(db) << error;
    db->transaction(
        [&](wbserver::Sql& sql) { EXPECT_EQ(sql.query("SELECT COUNT(*) FROM tickets")[0].integer(0), 2); });
}

WB_ON_EVERY_STORE(RefusalTest);

}  // namespace
