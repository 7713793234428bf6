// Signing in: accounts made on first sign-in, found again afterwards, and the combined info of a sign-in.
#include "server/database.h"
#include "server_support.h"

namespace {

using wbtest::ServerTest;

class SignInTest : public ServerTest {};

const nlohmann::json profileParams = {
    {"GetPlayerProfile", true}, {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}}};

TEST_P(SignInTest, DeviceAndCustomIdMakeAnAccountOnceAndFindItAfterwards) {
    struct Case {
        const char* call;
        const char* idField;
    };
    for (const Case& c :
         {Case{"LoginWithAndroidDeviceID", "AndroidDeviceId"}, Case{"LoginWithCustomID", "CustomId"}}) {
        SCOPED_TRACE(c.call);
        nlohmann::json request = {
            {"TitleId", "WUMB"}, {c.idField, "67AB-5397"}, {"InfoRequestParameters", profileParams}};

        request["CreateAccount"] = false;
        auto unknown = post(c.call, request);
        EXPECT_EQ(unknown.status, 400);
        EXPECT_EQ(unknown.errorCode(), 1001);

        request["CreateAccount"] = true;
        auto first = post(c.call, request);
        ASSERT_EQ(first.status, 200) << first.body.dump();
        EXPECT_EQ(first.body["status"], "OK");
        EXPECT_TRUE(first.data()["NewlyCreated"].get<bool>());
        EXPECT_EQ(first.data()["PlayFabId"].get<std::string>().size(), 16u);
        EXPECT_FALSE(first.data()["InfoResultPayload"].contains("PlayerProfile"));  // none for a new player
        EXPECT_FALSE(first.data().contains("LastLoginTime"));

        ASSERT_EQ(post("UpdateUserTitleDisplayName", {{"DisplayName", std::string("Ana") + c.idField}},
                       first.data()["SessionTicket"])
                      .status,
                  200);
        ASSERT_EQ(
            post("UpdateAvatarUrl", {{"ImageUrl", "fb://10101234567890"}}, first.data()["SessionTicket"])
                .status,
            200);

        advanceSeconds(60);
        request["CreateAccount"] = false;
        auto again = post(c.call, request);
        ASSERT_EQ(again.status, 200);
        EXPECT_FALSE(again.data()["NewlyCreated"].get<bool>());
        EXPECT_EQ(again.data()["PlayFabId"], first.data()["PlayFabId"]);
        EXPECT_NE(again.data()["SessionTicket"], first.data()["SessionTicket"]);
        EXPECT_TRUE(again.data()["LastLoginTime"].is_string());
        // The entity sign-in comes with every login: the same entity for the same player, a fresh token.
        const auto& entity = again.data()["EntityToken"];
        EXPECT_EQ(entity["Entity"]["Type"], "title_player_account");
        EXPECT_EQ(entity["Entity"]["Id"], first.data()["EntityToken"]["Entity"]["Id"]);
        EXPECT_NE(entity["EntityToken"], first.data()["EntityToken"]["EntityToken"]);
        EXPECT_TRUE(entity["TokenExpiration"].get<std::string>().ends_with("Z"));
        const auto& profile = again.data()["InfoResultPayload"]["PlayerProfile"];
        EXPECT_EQ(profile["PlayerId"], first.data()["PlayFabId"]);
        EXPECT_EQ(profile["DisplayName"], std::string("Ana") + c.idField);
        EXPECT_EQ(profile["AvatarUrl"], "fb://10101234567890");
        // Both tickets stay good until they expire.
        EXPECT_EQ(post("GetUserData", nlohmann::json::object(), first.data()["SessionTicket"]).status, 200);
        EXPECT_EQ(post("GetUserData", nlohmann::json::object(), again.data()["SessionTicket"]).status, 200);
    }
    // The same text as a device id and as a custom id names two different players.
    auto viaDevice =
        post("LoginWithAndroidDeviceID", {{"TitleId", "WUMB"}, {"AndroidDeviceId", "67AB-5397"}});
    auto viaCustom = post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", "67AB-5397"}});
    EXPECT_NE(viaDevice.data()["PlayFabId"], viaCustom.data()["PlayFabId"]);
}

TEST_P(SignInTest, CombinedInfoCarriesWhatWasAskedFor) {
    auto player = device("combined");
    ASSERT_EQ(
        post(
            "UpdatePlayerStatistics",
            {{"Statistics",
              {{{"StatisticName", "Level"}, {"Value", 12}}, {{"StatisticName", "Level_3"}, {"Value", 900}}}}},
            player.ticket)
            .status,
        200);
    ASSERT_EQ(post("UpdateUserData", {{"Data", {{"StarsLevel_3", "2"}}}}, player.ticket).status, 200);
    ASSERT_EQ(
        post("AddUserVirtualCurrency", {{"VirtualCurrency", "GC"}, {"Amount", 40}}, player.ticket).status,
        200);

    auto reply = post("LoginWithAndroidDeviceID",
                      {{"TitleId", "WUMB"},
                       {"AndroidDeviceId", "combined"},
                       {"InfoRequestParameters",
                        {{"GetUserAccountInfo", true},
                         {"GetUserVirtualCurrency", true},
                         {"GetUserData", true},
                         {"GetPlayerStatistics", true},
                         {"PlayerStatisticNames", {"Level"}},
                         {"GetPlayerProfile", true},
                         {"ProfileConstraints", {{"ShowLinkedAccounts", true}, {"ShowCreated", true}}}}}});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    const auto& info = reply.data()["InfoResultPayload"];
    EXPECT_EQ(info["AccountInfo"]["PlayFabId"], player.id);
    EXPECT_EQ(info["AccountInfo"]["AndroidDeviceInfo"]["AndroidDeviceId"], "combined");
    EXPECT_EQ(info["UserVirtualCurrency"]["GC"], 40);
    EXPECT_EQ(info["UserData"]["StarsLevel_3"]["Value"], "2");
    EXPECT_EQ(info["UserDataVersion"], 1);
    ASSERT_EQ(info["PlayerStatistics"].size(), 1u);
    EXPECT_EQ(info["PlayerStatistics"][0]["StatisticName"], "Level");
    EXPECT_EQ(info["PlayerProfile"]["LinkedAccounts"][0]["Platform"], "AndroidDevice");
    EXPECT_TRUE(info["PlayerProfile"]["Created"].is_string());
    EXPECT_FALSE(info["PlayerProfile"].contains("AvatarUrl"));  // not asked for
}

TEST_P(SignInTest, EmailAndPasswordAddedToAGuestAccount) {
    auto guest = device("guest-phone");
    nlohmann::json add = {{"Username", "theuser"}, {"Email", "me@here.com"}, {"Password", "ExampleSecret"}};
    auto added = post("AddUsernamePassword", add, guest.ticket);
    ASSERT_EQ(added.status, 200) << added.body.dump();
    EXPECT_EQ(added.data()["Username"], "theuser");

    struct Attempt {
        const char* what;
        const char* email;
        const char* password;
        int errorCode;  // 0: signs in as the guest
    };
    for (const auto& a : {Attempt{"right password", "me@here.com", "ExampleSecret", 0},
                          Attempt{"wrong password", "me@here.com", "ExampleSecreT", 1142},
                          Attempt{"unknown e-mail", "you@here.com", "ExampleSecret", 1001}}) {
        SCOPED_TRACE(a.what);
        auto reply = post("LoginWithEmailAddress",
                          {{"TitleId", "WUMB"}, {"Email", a.email}, {"Password", a.password}});
        if (a.errorCode == 0) {
            ASSERT_EQ(reply.status, 200) << reply.body.dump();
            EXPECT_EQ(reply.data()["PlayFabId"], guest.id);
            EXPECT_FALSE(reply.data()["NewlyCreated"].get<bool>());
        } else {
            EXPECT_EQ(reply.errorCode(), a.errorCode) << reply.body.dump();
        }
    }

    auto other = device("other-phone");
    struct Refused {
        nlohmann::json body;
        const std::string& ticket;
        int errorCode;
    };
    const Refused refused[] = {
        {add, guest.ticket, 1011},  // this account has a user name already
        {{{"Username", "another"}, {"Email", "me@here.com"}, {"Password", "ExampleSecret"}},
         other.ticket,
         1006},
        {{{"Username", "theuser"}, {"Email", "new@here.com"}, {"Password", "ExampleSecret"}},
         other.ticket,
         1009},
        {{{"Username", "another"}, {"Email", "not-an-address"}, {"Password", "ExampleSecret"}},
         other.ticket,
         1005},
        {{{"Username", "another"}, {"Email", "b@here.com"}, {"Password", "short"}}, other.ticket, 1008},
        {{{"Username", "no spaces!"}, {"Email", "b@here.com"}, {"Password", "ExampleSecret"}},
         other.ticket,
         1007},
        {{{"Username", "ab"}, {"Email", "b@here.com"}, {"Password", "ExampleSecret"}}, other.ticket, 1007},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.body.dump());
        EXPECT_EQ(post("AddUsernamePassword", r.body, r.ticket).errorCode(), r.errorCode);
    }

    // The password is kept only as an Argon2id hash; tickets only as digests.
    std::string error;
    auto db = wbserver::openDatabase(config_.database, &error);
    ASSERT_TRUE(db) << error;
    db->transaction([&](wbserver::Sql& sql) {
        auto rows = sql.query("SELECT password_hash FROM players WHERE id = $1", {guest.id});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0].text(0).starts_with("$argon2id$")) << rows[0].text(0);
        EXPECT_EQ(rows[0].text(0).find("ExampleSecret"), std::string::npos);
        EXPECT_TRUE(sql.query("SELECT 1 FROM tickets WHERE digest = $1", {guest.ticket}).empty());
    });
}

TEST_P(SignInTest, NoTicketTokenOrPasswordReachesTheLog) {
    addDevAccount("logged");
    std::string token = devToken("logged");
    auto player = device("log-phone");
    post("AddUsernamePassword",
         {{"Username", "logger"}, {"Email", "log@here.com"}, {"Password", "LogSecret1"}}, player.ticket);
    auto byEmail = post("LoginWithEmailAddress",
                        {{"TitleId", "WUMB"}, {"Email", "log@here.com"}, {"Password", "LogSecret1"}});
    post("LoginWithEmailAddress",
         {{"TitleId", "WUMB"}, {"Email", "log@here.com"}, {"Password", "WrongSecret"}});
    post("LinkFacebookAccount", {{"AccessToken", token}}, player.ticket);
    post("LoginWithFacebook", {{"TitleId", "WUMB"}, {"AccessToken", token + "x"}});
    post("GetUserData", nlohmann::json::object(), player.ticket + "x");
    auto lines = logLines();
    ASSERT_GE(lines.size(), 7u);  // one line a request
    const std::string secrets[] = {player.ticket,
                                   byEmail.data()["SessionTicket"],
                                   token,
                                   "LogSecret1",
                                   "WrongSecret",
                                   player.ticket.substr(0, 16),
                                   token.substr(0, 16)};
    for (const auto& line : lines) {
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

WB_ON_EVERY_STORE(SignInTest);

}  // namespace
