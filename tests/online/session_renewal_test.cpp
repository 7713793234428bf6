// A session the server no longer takes (1074 NotAuthenticated, 1100 InvalidSessionTicket): the game signs
// in again once without asking, with the stored kind, sends the refused call once more with the new ticket,
// and when that fails too signs out (the hub's logout event) and plays on offline.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_backend_support.h"
#include "game/online/auth_types.h"
#include "game/online/friends_manager.h"
#include "game/online/network_data_manager.h"
#include "game/online/online_hooks.h"
#include "game/progress/profile_keys.h"

namespace {

using wb::online::NetworkDataManager;
using wb::online::NetworkManager;
using wb::online::PlayFabAuthService;

class SessionRenewal : public wbtest::OnlineUnitTest {
protected:
    // Signed in as P1 with the device, holding a ticket the server has stopped taking.
    NetworkManager& expiredSession(int code) {
        auto& hub = signedInHub();
        PlayFabAuthService::PlayFabId = "P1";
        service().SetAuthType(wb::online::Authtypes::Silent);
        backend_.refuseTicket("ticket", code);
        backend_.answer("LoginWithAndroidDeviceID", wbtest::FakeBackend::login("P1"));
        logouts = 0;
        logouts_ = NetworkManager::OnLogoutEvent.subscribe([this] { ++logouts; });
        backend_.clearCalls();
        return hub;
    }
    // The calls of `method` sent with `ticket`.
    int sent(const std::string& method, const std::string& ticket) {
        int n = 0;
        for (auto& c : backend_.callsOf(method)) n += c.ticket == ticket ? 1 : 0;
        return n;
    }
    int logouts = 0;
    wb::Subscription logouts_;
};

struct Call {
    const char* what;
    std::vector<std::string> methods;  // every one of them is refused once and sent again once
    std::function<void()> run;
};

std::vector<Call> calls() {
    return {
        {"the level leaderboard",
         {"GetLeaderboardAroundPlayer"},
         [] {
             static wb::online::PlayFabFriendsManager friends;
             friends.GetLeadboardOnLevel(3, [](const auto&) {});
         }},
        {"an upload", {"UpdatePlayerStatistics"}, [] { NetworkManager::dataManager->SetPlayerLevel(8); }},
        {"the map sync",
         {"GetUserData", "GetPlayerStatistics"},
         [] { NetworkManager::dataManager->TrySyncAllData(); }},
    };
}

TEST_F(SessionRenewal, ARefusedTicketSignsInOnceAndSendsTheCallAgainOnce) {
    for (int code : {1074, 1100}) {
        for (const Call& c : calls()) {
            SCOPED_TRACE(std::string(c.what) + ", error " + std::to_string(code));
            NetworkManager::resetStatics();
            PlayFabAuthService::resetInstance();
            service().client = client_.get();
            backend_.reset();
            store_->deleteAll();
            wb::online::onlineHooks().levelCount = [] { return 30; };
            store_->setInt(wb::keys::OpenLevel, 7);
            auto& hub = expiredSession(code);
            NetworkDataManager::LatestReachedLevel = 5;
            c.run();
            settle();
            EXPECT_EQ(backend_.callsOf("LoginWithAndroidDeviceID").size(), 1u) << "one new sign-in";
            for (const std::string& m : c.methods) {
                EXPECT_EQ(sent(m, "ticket"), 1) << m << " with the old ticket";
                EXPECT_EQ(sent(m, "ticket-of-P1"), 1) << m << " again with the new ticket";
            }
            EXPECT_EQ(PlayFabAuthService::SessionTicket, "ticket-of-P1");
            EXPECT_TRUE(hub.isLoggedIn);
            EXPECT_EQ(logouts, 0);
            wb::destroy(hub.object());
            engine_->frame(1.f / 60.f);
        }
    }
}

// The renewal refused, or the call refused again with the new ticket: signed out once, cleanly, and the
// game goes on offline (the fronts send nothing more; a later sign-in finds fresh fronts).
TEST_F(SessionRenewal, ASecondFailureSignsOutAndPlaysOffline) {
    struct Case {
        const char* what;
        std::function<void(wbtest::FakeBackend&)> server;
    };
    const Case cases[] = {
        {"the sign-in is refused", [](wbtest::FakeBackend& b) { b.fail("LoginWithAndroidDeviceID", 1001); }},
        {"the new ticket is refused too", [](wbtest::FakeBackend& b) { b.refuseTicket("ticket-of-P1", 1100); }},
        {"another player's ticket comes back",
         [](wbtest::FakeBackend& b) { b.answer("LoginWithAndroidDeviceID", wbtest::FakeBackend::login("P2")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        PlayFabAuthService::resetInstance();
        service().client = client_.get();
        backend_.reset();
        auto& hub = expiredSession(1074);
        c.server(backend_);
        NetworkDataManager::LatestReachedLevel = 5;
        NetworkManager::dataManager->SetPlayerLevel(8);
        NetworkManager::dataManager->SetPlayerLevel(9);  // a second call failing meanwhile: still one sign-in
        settle();
        EXPECT_EQ(backend_.callsOf("LoginWithAndroidDeviceID").size(), 1u);
        EXPECT_FALSE(hub.isLoggedIn);
        EXPECT_EQ(logouts, 1);
        EXPECT_TRUE(PlayFabAuthService::SessionTicket.empty());
        engine_->frame(1.f / 60.f);
        engine_->frame(1.f / 60.f);
        ASSERT_TRUE(NetworkManager::dataManager) << "fresh fronts for a later sign-in";
        backend_.clearCalls();
        NetworkManager::dataManager->SetPlayerLevel(10);
        NetworkManager::dataManager->SyncAllData(7);
        settle();
        EXPECT_TRUE(backend_.calls().empty()) << "offline: nothing is sent";
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

}  // namespace
