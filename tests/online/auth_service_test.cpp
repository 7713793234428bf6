// The sign-in service: what each remembered kind sends, the registration's failed device sign-in, the
// remembered GUID, links that succeed or fail, and answers that cannot be used.
#include <gtest/gtest.h>

#include <regex>

#include "engine/log.h"
#include "fake_backend_support.h"
#include "game/progress/profile_keys.h"

namespace {

using wb::online::Authtypes;
using wb::online::AuthLinktypes;
using wb::online::LoginResult;
using wb::online::PlayFabError;

// The tests share one pattern: script the answers of backend_, act on the service, call settle(),
// and only then look at the recorded calls, the events received or the stored keys. Looking before
// settle() could miss an outcome that has not arrived yet.
class AuthService : public wbtest::OnlineUnitTest {};

TEST_F(AuthService, EachStoredKindSendsItsSignIn) {
    struct Case {
        const char* what;
        Authtypes type;
        // With nobody subscribed the screen counter cannot move, so that case shows that nothing
        // is sent and that the kind is still stored.
        bool listensForScreen;
        std::vector<std::string> sent;
        bool screenAsked;
    };
    const Case cases[] = {
        {"silent", Authtypes::Silent, true, {"LoginWithAndroidDeviceID"}, false},
        {"user name and password", Authtypes::UsernameAndPassword, true, {}, false},
        {"steam", Authtypes::Steam, true, {}, false},
        {"none with a sign-in screen listening", Authtypes::None, true, {}, true},
        {"none with nobody listening", Authtypes::None, false, {}, false},
        {"e-mail without an address or a remembered id", Authtypes::EmailAndPassword, true, {}, true},
        {"facebook without a logged-in client", Authtypes::Facebook, true, {}, true},
        {"google", Authtypes::Google, true, {"LoginWithGoogleAccount"}, false},
    };
    // Only the silent and Google cases are expected to reach the backend, so only their two
    // methods are given an answer.
    backend_.answer("LoginWithAndroidDeviceID", wbtest::FakeBackend::login("P1"));
    backend_.answer("LoginWithGoogleAccount", wbtest::FakeBackend::login("P2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calls pile up in the backend across rounds; without clearing them, a case would also see
        // those of the cases before it.
        backend_.clearCalls();
        int screen = 0;
        // Declared outside the condition so that it lasts for the whole round, and after the
        // counter so that it is destroyed before the variable its lambda refers to.
        wb::Subscription s;
        if (c.listensForScreen) s = service().OnDisplayAuthentication.subscribe([&] { ++screen; });
        // Every case gets a ticket, so the Facebook case shows that a ticket alone is not enough
        // while the client is not logged in.
        service().AuthTicket = "code";
        service().Authenticate(c.type);
        settle();
        std::vector<std::string> sent;
        for (auto& call : backend_.calls()) sent.push_back(call.method);
        // Comparing the whole list catches an unwanted extra call as well as a missing one.
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(screen > 0, c.screenAsked);
        // The kind is remembered in every case, including those that send nothing. A key that was
        // never written would read as -1.
        EXPECT_EQ(store_->getInt(wb::keys::PlayFabAuthType, -1), static_cast<int>(c.type));
    }
}

TEST_F(AuthService, SilentSignInAsksForAnAccountAndTheProfile) {
    backend_.answer("LoginWithAndroidDeviceID", wbtest::FakeBackend::login("P1", "gs://avatar3"));
    std::vector<LoginResult> logins;
    auto s = service().OnLoginSuccess.subscribe([&](const LoginResult& r) { logins.push_back(r); });
    service().Authenticate(Authtypes::Silent);
    settle();
    auto calls = backend_.callsOf("LoginWithAndroidDeviceID");
    // A fatal check, because the lines below index the first call.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body["CreateAccount"], true);
    EXPECT_EQ(calls[0].body["TitleId"], "WUMB");
    EXPECT_EQ(calls[0].body["AndroidDeviceId"], "device-1");
    EXPECT_EQ(calls[0].body["InfoRequestParameters"]["GetPlayerProfile"], true);
    EXPECT_EQ(calls[0].body["InfoRequestParameters"]["ProfileConstraints"]["ShowAvatarUrl"], true);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].PlayFabId, "P1");
    EXPECT_EQ(logins[0].AvatarUrl, "gs://avatar3");
    // The ticket is kept on the class rather than on one service object, so it is read without an
    // instance.
    EXPECT_EQ(wb::online::PlayFabAuthService::SessionTicket, "ticket-of-P1");
}

// Registration starts with a device sign-in. When that fails, the service reports its own error,
// 1039, in place of the backend's 1002, and must stop before adding an account.
TEST_F(AuthService, ARegistrationWhoseDeviceSignInFailsSendsNoAccount) {
    backend_.fail("LoginWithAndroidDeviceID", 1002);
    std::vector<PlayFabError> errors;
    auto s = service().OnPlayFabError.subscribe([&](const PlayFabError& e) { errors.push_back(e); });
    service().Email = "a@b.c";
    service().Password = "secret99";
    service().Authenticate(Authtypes::RegisterPlayFabAccount);
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, 1039);
    EXPECT_EQ(errors[0].ErrorMessage, "Silent Authentication by Device failed");
    EXPECT_TRUE(backend_.callsOf("AddUsernamePassword").empty());
}

// The steps depend on each other: the device sign-in yields the id P7 and its ticket,
// AddUsernamePassword is sent with that ticket, and LinkCustomID then ties the remembered id to
// the account.
TEST_F(AuthService, ARegistrationAddsTheAccountToTheDeviceLogin) {
    backend_.answer("LoginWithAndroidDeviceID", wbtest::FakeBackend::login("P7"));
    int logins = 0;
    // The comparison adds 1 only for P7, so the final count of 1 means that the login was reported
    // once, not once for each step.
    auto s = service().OnLoginSuccess.subscribe([&](const LoginResult& r) { logins += r.PlayFabId == "P7"; });
    service().Email = "a@b.c";
    service().Password = "secret99";
    service().SetRememberMe(true);
    service().Authenticate(Authtypes::RegisterPlayFabAccount);
    settle();
    auto add = backend_.callsOf("AddUsernamePassword");
    ASSERT_EQ(add.size(), 1u);
    EXPECT_EQ(add[0].body["Username"], "P7") << "no user name: the new id stands in";
    EXPECT_EQ(add[0].ticket, "ticket-of-P7");
    auto link = backend_.callsOf("LinkCustomID");
    ASSERT_EQ(link.size(), 1u);
    // RememberMeId() must return the same id on a later read as the one that was sent, or the
    // remembered sign-in would not find the account.
    EXPECT_EQ(link[0].body["CustomId"], service().RememberMeId());
    // The kind passed in was RegisterPlayFabAccount; it must end as e-mail and password so that
    // the next sign-in uses the account instead of registering again.
    EXPECT_EQ(service().AuthType(), Authtypes::EmailAndPassword);
    EXPECT_EQ(logins, 1);
}

TEST_F(AuthService, AnEmptyRememberedIdBecomesAFreshGuid) {
    service().SetRememberMeId("");
    const std::string a = service().RememberMeId();
    // The pattern is a version 4 GUID in lower case: the third group starts with 4 and the fourth
    // with 8, 9, a or b. regex_match needs the whole string to fit, so stray characters fail too.
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
    service().SetRememberMeId("");
    // A second empty id must give a different GUID, which rules out one that is constant or
    // derived from the device.
    EXPECT_NE(service().RememberMeId(), a);
    service().ClearRememberMe();
    // Clearing must remove both keys altogether; an empty value left behind would still count as
    // present.
    EXPECT_FALSE(store_->hasKey(wb::keys::PlayFabIdPassGuid));
    EXPECT_FALSE(store_->hasKey(wb::keys::PlayFabLoginRemember));
}

TEST_F(AuthService, ALinkThatSucceedsSignsInAgainWithTheLinkedKind) {
    backend_.answer("LoginWithFacebook", wbtest::FakeBackend::login("P1"));
    // Both hooks have to report true here, since a Facebook sign-in without a logged-in client
    // sends nothing.
    service().platform.facebookInitialized = [] { return true; };
    service().platform.facebookLoggedIn = [] { return true; };
    // The marker word makes a leak easy to find: any log line that carries the token contains it.
    service().AuthTicket = "fb-token-SECRET";
    wb::LogCapture log;
    service().LinkAccount(AuthLinktypes::Facebook, false);
    settle();
    std::vector<std::string> sent;
    for (auto& c : backend_.calls()) sent.push_back(c.method);
    // The order matters: the link goes first, and the sign-in with the linked kind follows only
    // once it has succeeded.
    EXPECT_EQ(sent, (std::vector<std::string>{"LinkFacebookAccount", "LoginWithFacebook"}));
    EXPECT_EQ(backend_.calls()[0].body["ForceLink"], false);
    EXPECT_EQ(service().AuthType(), Authtypes::Facebook);
    EXPECT_FALSE(log.contains("SECRET"));
}

TEST_F(AuthService, AFailedLinkReportsItsKindAndLogsNoToken) {
    struct Case {
        AuthLinktypes type;
        const char* method;
    };
    for (Case c : {Case{AuthLinktypes::Facebook, "LinkFacebookAccount"}, Case{AuthLinktypes::Google, "LinkGoogleAccount"}}) {
        SCOPED_TRACE(c.method);
        backend_.fail(c.method, 1012);
        // The hooks are set in both rounds but concern only the Facebook one.
        service().platform.facebookInitialized = [] { return true; };
        service().platform.facebookLoggedIn = [] { return true; };
        service().AuthTicket = "token-SECRET";
        std::vector<std::pair<int, AuthLinktypes>> got;
        auto s = service().OnPlayFabErrorAccountLink.subscribe(
            [&](const PlayFabError& e, AuthLinktypes t) { got.emplace_back(e.ErrorCode, t); });
        wb::LogCapture log;
        service().LinkAccount(c.type, false);
        settle();
        ASSERT_EQ(got.size(), 1u);
        // The backend's code 1012 arrives unchanged together with the kind of link, unlike a
        // failed registration, where the code is replaced.
        EXPECT_EQ(got[0], std::make_pair(1012, c.type));
        EXPECT_FALSE(log.contains("SECRET")) << log.text();
    }
}

// An answer is usable only with a non-empty text id and a ticket. The four cases lack the ticket,
// lack the id, give the id as a number and give it as an empty string.
TEST_F(AuthService, ALoginAnswerWithoutIdOrTicketIsAnError) {
    for (nlohmann::json data : {nlohmann::json{{"PlayFabId", "P1"}}, nlohmann::json{{"SessionTicket", "t"}},
                                nlohmann::json{{"PlayFabId", 7}, {"SessionTicket", "t"}},
                                nlohmann::json{{"PlayFabId", ""}, {"SessionTicket", "t"}}}) {
        SCOPED_TRACE(data.dump());
        // The id is static and outlives a test, so an earlier login would otherwise make the final
        // check fail.
        wb::online::PlayFabAuthService::PlayFabId.clear();
        backend_.answer("LoginWithAndroidDeviceID", data);
        int ok = 0, failed = 0;
        auto a = service().OnLoginSuccess.subscribe([&](const LoginResult&) { ++ok; });
        auto b = service().OnPlayFabError.subscribe([&](const PlayFabError&) { ++failed; });
        service().SilentlyAuthenticate();
        settle();
        EXPECT_EQ(ok, 0);
        // Exactly one error: the failure is neither swallowed nor reported twice.
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(wb::online::PlayFabAuthService::PlayFabId.empty());
    }
}

}  // namespace
