// Cloud progress: at login the device pushes when it is ahead and pulls the stars when it is not; a won
// level sends what beats the cloud; entering a level takes the cloud's best score; gems follow the higher
// balance; nothing is sent while signed out.
#include <gtest/gtest.h>

#include "fake_backend_support.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_data_manager.h"
#include "game/progress/profile_keys.h"

namespace {

using wb::online::NetworkCurrencyManager;
using wb::online::NetworkDataManager;
using wb::online::NetworkManager;

nlohmann::json userData(std::vector<std::pair<std::string, std::string>> values) {
    nlohmann::json data = nlohmann::json::object();
    for (auto& [k, v] : values) data[k] = {{"Value", v}, {"Permission", "Private"}};
    return {{"Data", data}, {"DataVersion", 1}};
}

// The statistics each UpdatePlayerStatistics call sent, as "name=value".
std::vector<std::string> statisticUpdates(wbtest::FakeBackend& b) {
    std::vector<std::string> out;
    for (auto& c : b.callsOf("UpdatePlayerStatistics")) {
        for (auto& s : c.body["Statistics"]) {
            out.push_back(s["StatisticName"].get<std::string>() + "=" + std::to_string(s["Value"].get<int>()));
        }
    }
    return out;
}

std::vector<std::string> starUpdates(wbtest::FakeBackend& b) {
    std::vector<std::string> out;
    for (auto& c : b.callsOf("UpdateUserData")) {
        for (auto it = c.body["Data"].begin(); it != c.body["Data"].end(); ++it) {
            out.push_back(it.key() + "=" + it.value().get<std::string>());
        }
    }
    return out;
}

class CloudProgress : public wbtest::OnlineUnitTest {};

TEST_F(CloudProgress, AtLoginTheDevicePushesWhenAheadAndPullsOtherwise) {
    struct Case {
        const char* what;
        int localLevel;
        int cloudLevel;
        std::vector<std::string> statisticsSent;
        int localStarsOfLevel2;  // after the login
    };
    const Case cases[] = {
        // Ahead: "Level" becomes 12, the scores above the record (1) go up; nothing is pulled.
        {"the device is ahead", 12, 8, {"Level=12", "Level_2=900", "Level_5=40"}, 3},
        // Behind: the cloud's stars overwrite the device's, also lower ones; "Level" stays.
        {"the cloud is ahead", 5, 9, {}, 1},
        // A cloud level of 0 is replaced by 1, then the stars are pulled.
        {"the cloud level is 0", 1, 0, {"Level=1"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        store_->deleteAll();
        store_->setInt(wb::keys::OpenLevel, c.localLevel);
        store_->setInt(wb::keys::score(2), 900);
        store_->setInt(wb::keys::score(5), 40);
        store_->setInt(wb::keys::starsCount(2), 3);
        store_->setInt(wb::keys::Gems, 0);
        backend_.setStatistic("Level", c.cloudLevel);
        backend_.answer("GetUserData", userData({{"StarsLevel_2", "1"}, {"StarsLevel_4", "2"}, {"Other", "x"}}));
        auto& hub = signedInHub();
        backend_.clearCalls();
        NetworkManager::OnLoginEvent.raise();
        settle();
        EXPECT_EQ(statisticUpdates(backend_), c.statisticsSent);
        EXPECT_EQ(store_->getInt(wb::keys::starsCount(2), 0), c.localStarsOfLevel2);
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

TEST_F(CloudProgress, AWonLevelSendsWhatBeatsTheCloud) {
    struct Case {
        const char* what;
        int score;
        std::vector<std::string> statisticsSent;
    };
    const Case cases[] = {
        {"a score above the record", 5000, {"Level_7=5000", "Level=8"}},
        {"a score equal to the record", 3000, {"Level=8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        auto& hub = signedInHub();
        store_->setInt(wb::keys::OpenLevel, 7);
        store_->setInt(wb::keys::starsCount(7), 2);
        NetworkDataManager::LatestReachedLevel = 7;
        NetworkDataManager::LevelScoreCurrentRecord = 3000;
        backend_.clearCalls();
        NetworkDataManager& data = *NetworkManager::dataManager;
        data.SetPlayerScore(7, c.score);
        data.SetPlayerLevel(8);
        data.SetStars();
        settle();
        EXPECT_EQ(statisticUpdates(backend_), c.statisticsSent);
        EXPECT_EQ(starUpdates(backend_), (std::vector<std::string>{"StarsLevel_7=2"}));
        EXPECT_EQ(NetworkDataManager::LatestReachedLevel, 8);
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

TEST_F(CloudProgress, EnteringALevelTakesTheCloudBestScore) {
    signedInHub();
    store_->setInt(wb::keys::OpenLevel, 4);
    store_->setInt(wb::keys::score(4), 5000);
    backend_.setStatistic("Level_4", 1200);
    wb::GameEvent::OnEnterGame.raise();
    settle();
    auto asked = backend_.callsOf("GetPlayerStatistics");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body["StatisticNames"], nlohmann::json::array({"Level_4"}));
    EXPECT_EQ(store_->getInt(wb::keys::score(4), 0), 1200);
    EXPECT_EQ(NetworkDataManager::LevelScoreCurrentRecord, 1200);
}

// Gems: the higher balance wins at login; a later push sends only what the cloud lacks (the balance of
// every answer is remembered, so pushing twice does not add the same gems twice).
TEST_F(CloudProgress, GemsFollowTheHigherBalance) {
    struct Case {
        const char* what;
        int cloud;
        int local;
        std::vector<int> added;  // Amount of each AddUserVirtualCurrency after the read
        int localAfter;
    };
    const Case cases[] = {
        {"the device has more", 30, 50, {20}, 50},
        {"the cloud has more", 80, 50, {}, 80},
        {"both the same", 50, 50, {}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        store_->setInt(wb::keys::Gems, c.local);
        auto& hub = signedInHub();
        backend_.setBalance(c.cloud);
        backend_.clearCalls();
        NetworkManager::currencyManager->GetBalance();
        settle();
        EXPECT_EQ(backend_.balance(), std::max(c.cloud, c.local));
        std::vector<int> added;
        auto adds = backend_.callsOf("AddUserVirtualCurrency");
        for (std::size_t i = 1; i < adds.size(); ++i) added.push_back(adds[i].body["Amount"].get<int>());
        EXPECT_EQ(adds.at(0).body["Amount"], 0) << "the balance is read with an add of 0";
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(store_->getInt(wb::keys::Gems, 0), c.localAfter);
        // A second push in the same run sends nothing more.
        backend_.clearCalls();
        NetworkManager::currencyManager->SetBalance(store_->getInt(wb::keys::Gems, 0));
        settle();
        EXPECT_TRUE(backend_.calls().empty());
        wb::destroy(hub.object());
        engine_->frame(1.f / 60.f);
    }
}

TEST_F(CloudProgress, TheFullDownloadWritesStarsAndScoresOfTheCloudLevels) {
    signedInHub();
    backend_.setStatistic("Level", 3);
    backend_.setStatistic("Level_1", 100);
    backend_.setStatistic("Level_3", 300);
    backend_.setStatistic("Level_4", 400);
    backend_.answer("GetUserData", userData({{"StarsLevel_1", "3"}, {"StarsLevel_2", "two"}, {"StarsLevel_3", "1"}}));
    store_->setInt(wb::keys::score(1), 5);
    NetworkManager::THIS->FetchAllData();
    settle();
    EXPECT_EQ(store_->getInt(wb::keys::score(1), 0), 100);
    EXPECT_EQ(store_->getInt(wb::keys::score(3), 0), 300);
    EXPECT_FALSE(store_->hasKey(wb::keys::score(4))) << "only the levels up to the cloud's level";
    EXPECT_EQ(store_->getInt(wb::keys::starsCount(1), 0), 3);
    EXPECT_FALSE(store_->hasKey(wb::keys::starsCount(2))) << "a value that is not a whole number is left alone";
    EXPECT_EQ(store_->getInt(wb::keys::starsCount(3), 0), 1);
    auto asked = backend_.callsOf("GetPlayerStatistics");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].body["StatisticNames"], nlohmann::json::array({"Level_1", "Level_2", "Level_3"}));
}

TEST_F(CloudProgress, NothingIsSentWhileSignedOut) {
    auto& hub = signedInHub();
    hub.isLoggedIn = false;
    backend_.clearCalls();
    NetworkDataManager& data = *NetworkManager::dataManager;
    data.SetPlayerScore(3, 99999);
    data.SetPlayerLevel(50);
    data.SetStars();
    data.SyncAllData(10);
    data.GetPlayerLevel();
    NetworkManager::currencyManager->IncBalance(5);
    NetworkManager::currencyManager->GetBalance();
    settle();
    EXPECT_TRUE(backend_.calls().empty());
    // A level of 0 asks for no scores at all.
    hub.isLoggedIn = true;
    data.dataManager->FetchAllPlayerScore(0, [](const auto&) {});
    settle();
    EXPECT_TRUE(backend_.calls().empty());
}

}  // namespace
