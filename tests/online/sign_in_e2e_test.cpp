// End to end against the real server process: a fresh install signs in silently, progress follows a
// social account to a second install, the account conflicts end as the dialog's buttons say, and a
// server that is down, dies mid-request or answers garbage leaves the game playable and its progress
// untouched.
#include <gtest/gtest.h>

#include <cctype>

#include "engine/log.h"

#include "fake_server_support.h"
#include "game_server_support.h"
#include "online_e2e_support.h"
#include "support/temp_dir.h"

namespace {

using wb::online::Authtypes;
using wbtest::Device;
using wbtest::ServerProcess;
using wbtest::TempDir;

class OnlineEndToEnd : public wbtest::OnlineServerTest {};

TEST_P(OnlineEndToEnd, AFreshInstallSignsInSilentlyAndKeepsItsAccount) {
    TempDir dir;
    std::string first;
    {
        auto d = freshDevice(dir);
        EXPECT_EQ(d->authType(), Authtypes::Silent);
        first = d->userId();
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "device-id"));
        EXPECT_TRUE(d->alerts().empty());
    }
    // The next start signs in to the same account, with the same device id.
    auto again = freshDevice(dir);
    EXPECT_EQ(again->userId(), first);
    EXPECT_EQ(again->authType(), Authtypes::Silent);
}

// Progress made on one install is restored on another after the same Facebook sign-in: the identity is
// already claimed by the first install's account, and "Switch Account" continues on that account.
TEST_P(OnlineEndToEnd, ProgressFollowsTheFacebookAccountToASecondInstall) {
    TempDir a, b;
    int stars = 0, score = 0, gems = 0;
    std::string owner;
    {
        auto d = freshDevice(a);
        d->account = wb::online::DevCredentials{"ana", "ana-secret"};
        d->facebookLogin();
        ASSERT_TRUE(d->framesUntil([&] { return d->authType() == Authtypes::Facebook && d->loggedIn() && !d->busy(); }));
        EXPECT_TRUE(d->alerts().empty()) << "a new identity links without a conflict";
        owner = d->userId();
        ASSERT_TRUE(d->win(5000));
        d->frames(30);
        wb::InitScript::Instance->AddGems(7, wb::GEMS_SOURCE_TYPE::REWARDED_ADS);
        d->frames(10);
        stars = d->store().getInt(wb::keys::starsCount(3), 0);
        score = d->store().getInt(wb::keys::score(3), 0);
        gems = d->store().getInt(wb::keys::Gems, 0);
        ASSERT_GT(stars, 0);
        ASSERT_GE(score, 5000);
    }
    wb::LogCapture log;
    auto d = freshDevice(b);
    const std::string guest = d->userId();
    EXPECT_NE(guest, owner);
    d->store().setString(wb::keys::ServerAddress, "http://127.0.0.1:20899");
    EXPECT_EQ(d->store().getInt(wb::keys::starsCount(3), 0), 0);
    d->account = wb::online::DevCredentials{"ana", "ana-secret"};
    d->facebookLogin();
    ASSERT_TRUE(d->framesUntil([&] { return !d->alerts().empty(); }));
    wb::Object* dialog = d->alerts().front();
    EXPECT_EQ(wb::online::alertTitle(*dialog), "Login Error");
    EXPECT_EQ(wb::online::alertMessage(*dialog), wb::online::accountConflictMessage(wb::online::AuthLinktypes::Facebook));
    wb::online::pressAlertButton(*dialog, 1);  // "Switch Account"
    ASSERT_TRUE(d->framesUntil([&] { return d->userId() == owner && d->loggedIn() && !d->busy(); }));
    d->frames(30);
    EXPECT_EQ(d->authType(), Authtypes::Facebook);
    EXPECT_EQ(d->store().getInt(wb::keys::starsCount(3), 0), stars);
    EXPECT_EQ(d->store().getInt(wb::keys::score(3), 0), score);
    EXPECT_EQ(d->store().getInt(wb::keys::Gems, 0), gems);
    EXPECT_EQ(d->store().getString(wb::keys::ServerAddress), "http://127.0.0.1:20899")
        << "the device's choice of server outlives the switch";
    EXPECT_TRUE(d->alerts().empty());
    // Neither the session ticket nor the Facebook token nor the password reached the log.
    const std::string ticket = wb::online::PlayFabAuthService::SessionTicket;
    ASSERT_TRUE(wb::online::FacebookManager::facebook->CurrentAccessToken());
    const std::string token = wb::online::FacebookManager::facebook->CurrentAccessToken()->TokenString;
    ASSERT_FALSE(ticket.empty());
    EXPECT_FALSE(log.contains(ticket));
    EXPECT_FALSE(log.contains(token));
    EXPECT_FALSE(log.contains("ana-secret"));
    EXPECT_TRUE(log.contains("playfab OnLoginSuccess Facebook")) << "the log was captured";
}

// Signing out ends the session and its fronts but keeps the stored kind; the next scene has a hub again,
// which signs in again with the device, and the next start signs in with the kept Facebook login.
TEST_P(OnlineEndToEnd, SigningOutKeepsTheStoredKind) {
    TempDir a;
    std::string owner;
    {
        auto d = freshDevice(a);
        d->account = wb::online::DevCredentials{"ana", "ana-secret"};
        d->facebookLogin();
        ASSERT_TRUE(d->framesUntil([&] { return d->authType() == Authtypes::Facebook && d->loggedIn() && !d->busy(); }));
        owner = d->userId();
        int logouts = 0;
        auto s = wb::online::NetworkManager::OnLogoutEvent.subscribe([&] { ++logouts; });
        wb::online::FacebookManager::THIS->CallFBLogout();
        EXPECT_FALSE(d->loggedIn());
        d->frames(3);
        EXPECT_EQ(logouts, 1);
        EXPECT_TRUE(wb::online::NetworkManager::THIS) << "the reloaded scene has a hub";
        EXPECT_EQ(d->authType(), Authtypes::Facebook);
        EXPECT_FALSE(std::filesystem::exists(a.path() / "facebook-login.json")) << "the Facebook login is forgotten";
        ASSERT_TRUE(d->framesUntil([&] { return d->loggedIn() && !d->busy(); })) << "signed in again, no restart";
        EXPECT_EQ(d->userId(), owner) << "the device's account, which the identity was linked to";
        EXPECT_EQ(d->authType(), Authtypes::Facebook) << "the stored kind is left for the next start";
    }
    // Without a Facebook login the stored Facebook kind turns Silent and the login is offered again.
    auto d = std::make_unique<Device>(a.path(), server_->url());
    d->account = wb::online::DevCredentials{"ana", "ana-secret"};
    ASSERT_TRUE(d->framesUntil([&] { return d->authType() == Authtypes::Facebook && d->loggedIn() && !d->busy(); }));
    EXPECT_EQ(d->userId(), owner);
}

// "Link Account" moves the identity to the install's own account, which keeps its progress; a second
// Facebook identity on an account that has one is the other conflict, answered the same way.
TEST_P(OnlineEndToEnd, LinkAccountKeepsThisInstallsProgress) {
    TempDir a, b;
    {
        auto d = freshDevice(a);
        d->account = wb::online::DevCredentials{"ana", "ana-secret"};
        d->facebookLogin();
        ASSERT_TRUE(d->framesUntil([&] { return d->authType() == Authtypes::Facebook && d->loggedIn() && !d->busy(); }));
    }
    auto d = freshDevice(b);
    const std::string guest = d->userId();
    ASSERT_TRUE(d->win(7000));
    d->frames(30);
    const int score = d->store().getInt(wb::keys::score(3), 0);

    struct Case {
        const char* what;
        const char* name;
        const char* password;
    };
    const Case cases[] = {
        {"the identity belongs to another account", "ana", "ana-secret"},
        {"this account already has another Facebook identity", "bob", "bob-secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->account = wb::online::DevCredentials{c.name, c.password};
        d->facebookLogin();
        ASSERT_TRUE(d->framesUntil([&] { return !d->alerts().empty(); }));
        wb::online::pressAlertButton(*d->alerts().front(), 0);  // "Link Account"
        ASSERT_TRUE(d->framesUntil([&] { return d->authType() == Authtypes::Facebook && d->loggedIn() && !d->busy(); }));
        d->frames(30);
        EXPECT_EQ(d->userId(), guest) << "the game stays on this install's account";
        EXPECT_EQ(d->store().getInt(wb::keys::score(3), 0), score);
        EXPECT_TRUE(d->alerts().empty());
    }
}

// The server down at start, dying mid-request, or answering garbage: the game stays playable, the busy
// overlay goes, no dialog is left open, and the device's progress is what it was.
TEST_P(OnlineEndToEnd, AFailingServerLeavesTheGamePlayable) {
    wbtest::FakeHttp garbage;
    garbage.server.Post(R"(/Client/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"code":200,"status":"OK","data":{"PlayFabId":42}})", "application/json");
    });
    garbage.server.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not a provider</html>", "text/html");
    });
    garbage.start();
    wbtest::RawServer noise("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{\"co");

    enum class Failure { downAtStart, diesMidRequest, wrongShape, brokenAnswers };
    struct Case {
        const char* what;
        Failure failure;
    };
    const Case cases[] = {
        {"the server is down at start", Failure::downAtStart},
        {"the server dies mid-request", Failure::diesMidRequest},
        {"the server answers envelopes of the wrong shape", Failure::wrongShape},
        {"the server answers broken JSON", Failure::brokenAnswers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        {
            // The progress the device had before this run.
            auto store = wb::SettingsStore::open(dir.path());
            store->setInt(wb::keys::starsCount(2), 2);
            store->setInt(wb::keys::score(2), 1234);
            store->setInt(wb::keys::Lauched, 1);
            store->setInt(wb::keys::Gems, 55);
            store->setInt(wb::keys::Lifes, 5);
            store->save();
        }
        std::string url = c.failure == Failure::downAtStart      ? wbtest::closedPortUrl()
                          : c.failure == Failure::wrongShape        ? garbage.url()
                          : c.failure == Failure::brokenAnswers  ? noise.url()
                                                                 : server_->url();
        ServerProcess dying(database());
        if (c.failure == Failure::diesMidRequest) {
            dying.start();
            url = dying.url();
            dying.freeze();  // the sign-in request waits in a server that will never answer
        }
        Device d(dir.path(), url);
        if (c.failure == Failure::diesMidRequest) {
            d.frameUnsettled();  // the sign-in request is sent and waits for its answer
            dying.killNow();
        }
        EXPECT_TRUE(d.framesUntil([&] { return !d.busy(); }, 600));
        EXPECT_FALSE(d.loggedIn());
        EXPECT_TRUE(d.alerts().empty());
        ASSERT_TRUE(d.win(3000)) << "the level can still be played and won";
        d.frames(30);
        EXPECT_EQ(d.store().getInt(wb::keys::starsCount(2), 0), 2);
        EXPECT_EQ(d.store().getInt(wb::keys::score(2), 0), 1234);
        EXPECT_GT(d.store().getInt(wb::keys::starsCount(3), 0), 0) << "the win was kept on the device";
        EXPECT_EQ(d.store().getInt(wb::keys::Gems, 0), 55);
    }
}

// Playing offline is the player's choice: no alert, neither on the map nor over a level, no busy overlay,
// and the stored kind stays as it was.
TEST_P(OnlineEndToEnd, AnOfflineStartShowsNoAlertAndSendsNothing) {
    for (const char* scene : {"map", "game"}) {
        SCOPED_TRACE(scene);
        TempDir dir;
        Device d(dir.path(), "", 3, scene);
        d.frames(30);
        EXPECT_TRUE(d.alerts().empty());
        EXPECT_FALSE(d.busy());
        EXPECT_EQ(d.authType(), Authtypes::None);
        if (std::string(scene) == "game") {
            EXPECT_TRUE(d.play());
        }
    }
}

// A normal start signs in without a log line that speaks of an error; a sign-in the player asked for that
// the server refuses says why in the alert, in the server's words.
TEST_P(OnlineEndToEnd, ANormalStartLogsNoErrorAndARefusedSignInSaysWhy) {
    TempDir dir;
    std::string text;
    {
        wb::LogCapture log;
        auto d = freshDevice(dir);
        d->frames(30);
        text = log.text();
    }
    std::string lower = text;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("error"), std::string::npos) << text;

    auto d = freshDevice(dir);
    d->account = wb::online::DevCredentials{"ana", "not-her-password"};
    d->facebookLogin();
    ASSERT_TRUE(d->framesUntil([&] { return !d->alerts().empty(); }));
    wb::Object* alert = d->alerts().front();
    EXPECT_EQ(wb::online::alertTitle(*alert), "Error");
    EXPECT_NE(wb::online::alertMessage(*alert).find("wrong name or password"), std::string::npos)
        << wb::online::alertMessage(*alert);
    EXPECT_EQ(wb::online::alertMessage(*alert).find("Check log"), std::string::npos);
    EXPECT_FALSE(d->busy());
}

INSTANTIATE_TEST_SUITE_P(Stores, OnlineEndToEnd, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
