// What one player can learn about another: a profile never carries the other's linked identities, user
// name or e-mail, whichever call hands it out. A device or custom id is the sign-in itself, so one leaked
// through a leaderboard would let anyone sign in as its owner.
#include "server_support.h"

namespace {

using wbtest::Player;
using wbtest::Reply;
using wbtest::ServerTest;

class PrivacyTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The victim signs in with a custom id, also has a device and an e-mail sign-in, and has a score.
        auto login = post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", victimCustomId}, {"CreateAccount", true}});
        ASSERT_EQ(login.status, 200) << login.body.dump();
        victim = {login.data()["PlayFabId"], login.data()["SessionTicket"]};
        ASSERT_EQ(post("LinkAndroidDeviceID", {{"AndroidDeviceId", victimDevice}}, victim.ticket).status, 200);
        ASSERT_EQ(post("AddUsernamePassword",
                       {{"Username", "victimname"}, {"Email", victimEmail}, {"Password", "VictimSecret"}},
                       victim.ticket)
                      .status,
                  200);
        ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_1"}, {"Value", 500}}}}},
                       victim.ticket)
                      .status,
                  200);
        attacker = device("attacker-phone");
        ASSERT_EQ(post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_1"}, {"Value", 400}}}}},
                       attacker.ticket)
                      .status,
                  200);
    }

    // Every profile a call answers with, wherever in the answer it stands.
    static void collectProfiles(const nlohmann::json& node, std::vector<nlohmann::json>& out) {
        if (node.is_object()) {
            for (const auto& [key, value] : node.items()) {
                if ((key == "Profile" || key == "PlayerProfile") && value.is_object()) out.push_back(value);
                collectProfiles(value, out);
            }
        } else if (node.is_array()) {
            for (const auto& value : node) collectProfiles(value, out);
        }
    }

    const std::string victimCustomId = "victim-custom-7f3a";
    const std::string victimDevice = "victim-device-91c2";
    const std::string victimEmail = "victim@example.com";
    Player victim, attacker;
};

TEST_P(PrivacyTest, ProfilesShowLinkedAccountsOnlyToTheirOwner) {
    const nlohmann::json everything = {{"ShowLinkedAccounts", true}, {"ShowDisplayName", true},
                                       {"ShowCreated", true},         {"ShowContactEmailAddresses", true},
                                       {"ShowStatistics", true}};
    struct Case {
        const char* call;
        nlohmann::json body;  // PlayFabId, where the call takes one, names the victim
    };
    const Case cases[] = {
        {"GetLeaderboard",
         {{"StatisticName", "Level_1"}, {"StartPosition", 0}, {"MaxResultsCount", 10}, {"ProfileConstraints", everything}}},
        {"GetLeaderboardAroundPlayer", {{"StatisticName", "Level_1"}, {"MaxResultsCount", 10}, {"ProfileConstraints", everything}}},
        {"GetLeaderboardAroundPlayer",
         {{"StatisticName", "Level_1"}, {"MaxResultsCount", 10}, {"PlayFabId", "VICTIM"}, {"ProfileConstraints", everything}}},
        {"GetFriendLeaderboard",
         {{"StatisticName", "Level_1"}, {"StartPosition", 0}, {"IncludeFacebookFriends", true}, {"ProfileConstraints", everything}}},
        {"GetPlayerProfile", {{"PlayFabId", "VICTIM"}, {"ProfileConstraints", everything}}},
        {"GetPlayerCombinedInfo",
         {{"PlayFabId", "VICTIM"},
          {"InfoRequestParameters", {{"GetPlayerProfile", true}, {"ProfileConstraints", everything}}}}},
    };
    const std::string secrets[] = {victimCustomId, victimDevice, victimEmail, "victimname"};
    for (const auto& c : cases) {
        nlohmann::json body = c.body;
        if (body.contains("PlayFabId")) body["PlayFabId"] = victim.id;
        SCOPED_TRACE(std::string(c.call) + " " + body.dump());

        Reply seen = post(c.call, body, attacker.ticket);
        ASSERT_EQ(seen.status, 200) << seen.body.dump();
        std::string text = seen.body.dump();
        for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
        std::vector<nlohmann::json> profiles;
        collectProfiles(seen.body, profiles);
        bool victimShown = false;
        for (const auto& profile : profiles) {
            if (profile.value("PlayerId", "") != victim.id) continue;
            victimShown = true;
            EXPECT_FALSE(profile.contains("LinkedAccounts")) << profile.dump();
        }
        if (std::string(c.call) != "GetFriendLeaderboard") {
            EXPECT_TRUE(victimShown) << text;
        }

        // The same call by the victim shows the victim their own.
        Reply own = post(c.call, body, victim.ticket);
        ASSERT_EQ(own.status, 200) << own.body.dump();
        profiles.clear();
        collectProfiles(own.body, profiles);
        bool ownShown = false;
        for (const auto& profile : profiles) {
            if (profile.value("PlayerId", "") != victim.id) continue;
            ownShown = true;
            ASSERT_TRUE(profile.contains("LinkedAccounts")) << profile.dump();
            std::string linked = profile["LinkedAccounts"].dump();
            EXPECT_NE(linked.find(victimCustomId), std::string::npos) << linked;
            EXPECT_NE(linked.find(victimDevice), std::string::npos) << linked;
            EXPECT_NE(linked.find(victimEmail), std::string::npos) << linked;
        }
        EXPECT_TRUE(ownShown) << own.body.dump();
    }
}

TEST_P(PrivacyTest, ALeaderboardGivesNothingToSignInAsAnotherPlayer) {
    // The path once taken: read the board with linked accounts, sign in with what it shows.
    Reply board = post("GetLeaderboard",
                       {{"StatisticName", "Level_1"},
                        {"StartPosition", 0},
                        {"ProfileConstraints", {{"ShowLinkedAccounts", true}}}},
                       attacker.ticket);
    ASSERT_EQ(board.status, 200);
    for (const auto& entry : board.data()["Leaderboard"]) {
        for (const auto& linked : entry["Profile"].value("LinkedAccounts", nlohmann::json::array())) {
            std::string id = linked.value("PlatformUserId", "");
            if (id.empty()) continue;
            for (const char* call : {"LoginWithCustomID", "LoginWithAndroidDeviceID"}) {
                nlohmann::json login = {{"TitleId", "WUMB"}, {"CustomId", id}, {"AndroidDeviceId", id}};
                Reply signedIn = post(call, login);
                if (signedIn.status == 200) {
                    EXPECT_NE(signedIn.data()["PlayFabId"], victim.id) << call;
                }
            }
        }
    }
    // Nor does the friends list of a player who has the victim as a development friend.
    Reply friends = post("GetFriendsList", {{"IncludeFacebookFriends", true}, {"ProfileConstraints", {{"ShowLinkedAccounts", true}}}},
                         attacker.ticket);
    ASSERT_EQ(friends.status, 200);
    EXPECT_EQ(friends.body.dump().find(victimCustomId), std::string::npos);
}

TEST_P(PrivacyTest, DeviceAndCustomIdsNeverReachTheLog) {
    post("LoginWithAndroidDeviceID", {{"TitleId", "WUMB"}, {"AndroidDeviceId", victimDevice}});
    post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", victimCustomId + "-unknown"}});
    post("LinkCustomID", {{"CustomId", "another-custom-id"}}, attacker.ticket);
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        for (const std::string& secret : {victimDevice, victimCustomId, std::string("another-custom-id"), victimEmail})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

WB_ON_EVERY_STORE(PrivacyTest);

}  // namespace
