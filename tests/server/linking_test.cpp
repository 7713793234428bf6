// Social identities (the development provider's Facebook and Google stand-ins) and custom ids linked to
// accounts: sign-in through them, the two conflict refusals, forced moves, and unlinking.
#include "server_support.h"

namespace {

using wbtest::ServerTest;

// Checks which account a social identity, custom id or display name leads to as it is linked,
// contested, moved and released. Guests signed in by device id supply the tickets, and signing in
// through the identity then shows who holds it by comparing account ids. Steps within a test build
// on each other, since each conflict needs the holder set up just before it. Refusals are compared
// by error code, so a call that fails for the wrong reason is noticed.
class LinkingTest : public ServerTest {};

// One row per provider: the calls, the field that carries the token, and the code for a bad token.
// This lets one test body cover both providers although their names and codes differ.
struct Social {
    const char* provider;
    const char* linkCall;
    const char* loginCall;
    const char* unlinkCall;
    const char* tokenField;
    int invalidToken;
};

const Social socials[] = {
    {"facebook", "LinkFacebookAccount", "LoginWithFacebook", "UnlinkFacebookAccount", "AccessToken", 1013},
    {"google", "LinkGoogleAccount", "LoginWithGoogleAccount", "UnlinkGoogleAccount", "ServerAuthCode", 1026},
};

TEST_P(LinkingTest, ASocialIdentityLinkedToAGuestSignsInToTheSameAccount) {
    addDevAccount("ana");
    addDevAccount("bob");
    for (const auto& s : socials) {
        SCOPED_TRACE(s.provider);
        std::string ana = devToken("ana", s.provider);
        std::string bo = devToken("bob", s.provider);
        // The provider's name is part of the device id, so the second pass starts with guests that
        // hold no links from the first.
        auto guest = device(std::string("phone-a-") + s.provider);
        auto login = [&](const std::string& token, bool create) {
            return post(s.loginCall, {{"TitleId", "WUMB"}, {s.tokenField, token}, {"CreateAccount", create}});
        };
        // CreateAccount is false so that the unknown identity is reported as 1001. Creating an
        // account here would give it the identity, and the link below would then meet a conflict.
        EXPECT_EQ(login(ana, false).errorCode(), 1001);  // nobody holds this identity yet

        ASSERT_EQ(post(s.linkCall, {{s.tokenField, ana}, {"ForceLink", false}}, guest.ticket).status, 200);
        EXPECT_EQ(post(s.linkCall, {{s.tokenField, ana}}, guest.ticket).status,
                  200);  // linking again is harmless
        // CreateAccount is true on purpose: if the link were not found, a new account would be
        // made, and both the id and NewlyCreated would show it.
        auto viaSocial = login(ana, true);
        ASSERT_EQ(viaSocial.status, 200) << viaSocial.body.dump();
        EXPECT_EQ(viaSocial.data()["PlayFabId"], guest.id);
        EXPECT_FALSE(viaSocial.data()["NewlyCreated"].get<bool>());

        // Conflicts: the identity belongs to someone else (1012), or this account has another one (1011).
        auto second = device(std::string("phone-b-") + s.provider);
        EXPECT_EQ(post(s.linkCall, {{s.tokenField, ana}}, second.ticket).errorCode(), 1012);
        // The guest still holds ana's identity at this point, which is why bob's unclaimed one
        // gives 1011 and not 1012.
        EXPECT_EQ(post(s.linkCall, {{s.tokenField, bo}}, guest.ticket).errorCode(), 1011);
        // Forcing moves the identity: the second phone's account is now reached through it.
        ASSERT_EQ(post(s.linkCall, {{s.tokenField, ana}, {"ForceLink", true}}, second.ticket).status, 200);
        EXPECT_EQ(login(ana, false).data()["PlayFabId"], second.id);

        // Bad tokens: unknown, expired, or issued for the other provider.
        EXPECT_EQ(login("not-a-token", true).errorCode(), s.invalidToken);
        EXPECT_EQ(post(s.linkCall, {{s.tokenField, "not-a-token"}}, guest.ticket).errorCode(),
                  s.invalidToken);
        // A good token for the same development account, but from the other provider, must be
        // refused like an unknown one.
        std::string other = devToken("ana", std::string(s.provider) == "facebook" ? "google" : "facebook");
        EXPECT_EQ(login(other, true).errorCode(), s.invalidToken);

        // The forced move left the identity with the second phone, so its ticket is the one that
        // can unlink. Doing it twice gives 1014, and the identity is then as unknown as at the
        // start.
        ASSERT_EQ(post(s.unlinkCall, nlohmann::json::object(), second.ticket).status, 200);
        EXPECT_EQ(post(s.unlinkCall, nlohmann::json::object(), second.ticket).errorCode(), 1014);
        EXPECT_EQ(login(ana, false).errorCode(), 1001);
    }
}

TEST_P(LinkingTest, DevelopmentTokensExpire) {
    addDevAccount("cyd");
    std::string token = devToken("cyd");
    EXPECT_EQ(
        post("LoginWithFacebook", {{"TitleId", "WUMB"}, {"AccessToken", token}, {"CreateAccount", true}})
            .status,
        200);
    advanceSeconds(config_.devTokenLifetimeSeconds + 1);
    // The first sign-in made the account, so this refusal comes from the token's age: 1013, not
    // the 1001 of a missing account.
    EXPECT_EQ(post("LoginWithFacebook", {{"TitleId", "WUMB"}, {"AccessToken", token}}).errorCode(), 1013);
}

TEST_P(LinkingTest, DevelopmentAccountsAreCheckedWhenMade) {
    std::string error;
    EXPECT_TRUE(server_->addDevAccount({"dee", "dee-secret", "Dee", {}}, &error)) << error;
    // The first row depends on dee having been made above. The last has a name and password of
    // acceptable form, so only its unknown friend can be the reason for refusal.
    const wbserver::DevAccount refused[] = {
        {"dee", "dee-secret", "", {}},         // taken
        {"x", "long-enough", "", {}},          // name too short
        {"no spaces", "long-enough", "", {}},  // name with a space
        {"eve", "short", "", {}},              // password too short
        {"eve", "long-enough", "", {"nobody"}},
    };
    for (const auto& account : refused) {
        SCOPED_TRACE(account.name);
        EXPECT_FALSE(server_->addDevAccount(account, &error));
        EXPECT_FALSE(error.empty());
    }
    wbserver::DevToken token;
    EXPECT_FALSE(server_->issueDevToken("facebook", "dee", "wrong-secret", &token, &error));
    EXPECT_FALSE(server_->issueDevToken("myspace", "dee", "dee-secret", &token, &error));
    // The same account and password work with a known provider, so the two refusals above came
    // from the wrong password and the unknown provider.
    EXPECT_TRUE(server_->issueDevToken("facebook", "dee", "dee-secret", &token, &error)) << error;
    EXPECT_EQ(token.accessToken.size(), 64u);
}

TEST_P(LinkingTest, ACustomIdIsClaimedOnceAndReplacedOnTheSameAccount) {
    auto ana = device("custom-a");
    auto bo = device("custom-b");
    ASSERT_EQ(post("LinkCustomID", {{"CustomId", "guid-1"}}, ana.ticket).status, 200);
    // The id is held by the other account and the link is not forced, hence 1184.
    EXPECT_EQ(post("LinkCustomID", {{"CustomId", "guid-1"}}, bo.ticket).errorCode(), 1184);
    // A new remembered id replaces the old one, so the account stays reachable by the latest.
    ASSERT_EQ(post("LinkCustomID", {{"CustomId", "guid-2"}}, ana.ticket).status, 200);
    EXPECT_EQ(post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", "guid-2"}}).data()["PlayFabId"],
              ana.id);
    // An account keeps one custom id: linking guid-2 released guid-1, which now leads nowhere.
    EXPECT_EQ(post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", "guid-1"}}).errorCode(), 1001);
    ASSERT_EQ(post("LinkCustomID", {{"CustomId", "guid-2"}, {"ForceLink", true}}, bo.ticket).status, 200);
    EXPECT_EQ(post("LoginWithCustomID", {{"TitleId", "WUMB"}, {"CustomId", "guid-2"}}).data()["PlayFabId"],
              bo.id);
    // The forced link took guid-2 from ana, so she has nothing to unlink (1014), while bo, the
    // present holder, succeeds.
    EXPECT_EQ(post("UnlinkCustomID", {{"CustomId", "guid-2"}}, ana.ticket).errorCode(), 1014);
    EXPECT_EQ(post("UnlinkCustomID", {{"CustomId", "guid-2"}}, bo.ticket).status, 200);
}

TEST_P(LinkingTest, DisplayNamesAreUniqueAndAvatarsCanBeCleared) {
    auto ana = device("names-a");
    auto bo = device("names-b");
    auto renamed = post("UpdateUserTitleDisplayName", {{"DisplayName", "Ana"}}, ana.ticket);
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.data()["DisplayName"], "Ana");
    EXPECT_EQ(post("UpdateUserTitleDisplayName", {{"DisplayName", "Ana"}}, bo.ticket).errorCode(), 1058);
    // The uniqueness check must leave out the caller's own account, or saving an unchanged name
    // would fail with 1058.
    EXPECT_EQ(post("UpdateUserTitleDisplayName", {{"DisplayName", "Ana"}}, ana.ticket).status,
              200);  // own name again
    EXPECT_EQ(post("UpdateUserTitleDisplayName", {{"DisplayName", "Al"}}, bo.ticket).errorCode(), 1000);

    // Reads with bo's ticket, so the tests below see ana's profile as another player does. Both
    // fields are asked for by name in the constraints.
    auto profileOf = [&](const std::string& id) {
        return post("GetPlayerProfile",
                    {{"PlayFabId", id},
                     {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}}},
                    bo.ticket)
            .data()["PlayerProfile"];
    };
    ASSERT_EQ(post("UpdateAvatarUrl", {{"ImageUrl", "gs://bucket/avatars/avatar_3.png"}}, ana.ticket).status,
              200);
    EXPECT_EQ(profileOf(ana.id)["AvatarUrl"], "gs://bucket/avatars/avatar_3.png");
    EXPECT_EQ(profileOf(ana.id)["DisplayName"], "Ana");
    ASSERT_EQ(post("UpdateAvatarUrl", {{"ImageUrl", ""}}, ana.ticket).status, 200);
    // An empty address removes the avatar, and the profile then leaves the field out instead of
    // returning an empty string.
    EXPECT_FALSE(profileOf(ana.id).contains("AvatarUrl"));
    EXPECT_EQ(post("GetPlayerProfile", {{"PlayFabId", "0000000000000000"}}, bo.ticket).errorCode(), 1001);
}

// TEST_P bodies run only for the parameters their suite is instantiated with, which this line
// supplies.
WB_ON_EVERY_STORE(LinkingTest);

}  // namespace
