#include "game/online/network_data_manager.h"

#include <algorithm>
#include <charconv>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/cloud_values.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_manager.h"
#include "game/online/online_hooks.h"
#include "game/online/playfab_auth_service.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"

namespace wb::online {

int NetworkDataManager::LatestReachedLevel = 1;
int NetworkDataManager::LevelScoreCurrentRecord = 1;
std::map<int, int> NetworkDataManager::cloudStars_;
std::map<int, int> NetworkDataManager::cloudScores_;

void NetworkDataManager::Reset() {
    LatestReachedLevel = 1;
    LevelScoreCurrentRecord = 1;
    cloudStars_.clear();
    cloudScores_.clear();
}

namespace {

// The level number after `prefix` in a cloud name ("StarsLevel_12", "Level_12"), or 0 when the name is
// not one or names a level the game does not have.
int levelOfName(const std::string& name, const std::string& prefix, bool prefixAnywhere) {
    const auto at = prefixAnywhere ? name.find(prefix) : (name.rfind(prefix, 0) == 0 ? 0 : std::string::npos);
    if (at == std::string::npos) return 0;
    const std::string number = name.substr(at + prefix.size());
    long long level = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), level);
    if (number.empty() || r.ec != std::errc() || r.ptr != number.data() + number.size()) return 0;
    if (!cloudValueInRange(name + " (level)", level, 1, levelsInGame())) return 0;
    return static_cast<int>(level);
}

int localStars(SettingsStore& store, int level) {
    return std::clamp(store.getInt(keys::starsCount(level), 0), 0, kCloudMaxStars);
}

int localScore(SettingsStore& store, int level) { return std::max(0, store.getInt(keys::score(level), 0)); }

}  // namespace

NetworkDataManager::NetworkDataManager(std::unique_ptr<IDataManager> store)
    : dataManager(store ? std::move(store) : std::make_unique<PlayFabDataManager>()) {
    onLogin_ = NetworkManager::OnLoginEvent.subscribe([this] { GetPlayerLevel(); });
    onEnterGame_ = GameEvent::OnEnterGame.subscribe([this] { GetPlayerScore(); });
    onLogout_ = NetworkManager::OnLogoutEvent.subscribe([this] { Logout(); });
}

NetworkDataManager::~NetworkDataManager() { *alive_ = false; }

bool NetworkDataManager::loggedIn() { return NetworkManager::THIS && NetworkManager::THIS->isLoggedIn; }

int NetworkDataManager::localLatestReachedLevel() {
    if (InitScript::Instance) return InitScript::Instance->GetLatestReachedLevel();
    return levelBeingPlayed();
}

void NetworkDataManager::Logout() {
    dataManager->Logout();
    onLogin_.reset();
    onEnterGame_.reset();
    onLogout_.reset();
}

void NetworkDataManager::takeCloudLevel(int value) {
    // A level above the last one the game has is read as the last one; below 1 as "none yet".
    if (!cloudValueInRange("Level", value, 0, levelsInGame(), "read as the nearest level")) {
        value = std::clamp(value, 0, levelsInGame());
    }
    LatestReachedLevel = value;
    logInfo(str("got level ", value));
    if (value <= 0) SetPlayerLevel(1);
}

void NetworkDataManager::GetPlayerLevel() {
    if (!loggedIn()) return;
    std::weak_ptr<bool> alive = alive_;
    dataManager->GetPlayerLevel([this, alive](int value) {
        if (alive.expired()) return;
        takeCloudLevel(value);
        GetStars();
    });
}

void NetworkDataManager::GetStars() {
    if (!loggedIn()) return;
    if (Engine::current().activeSceneName() == "menu") return;
    const int local = localLatestReachedLevel();
    logInfo(str("reached level  ", local, " ", LatestReachedLevel));
    if (local > LatestReachedLevel) {
        logInfo("reached higher level than synced");
        SyncAllData();
    } else {
        // Both kinds of best are merged at every login: a score won while offline is sent, one won on
        // another device is taken.
        FetchStarsData();
        fetchAndMergeScores(std::max(local, LatestReachedLevel));
    }
}

// Both sides keep the larger: a cloud value above the device's raises the device, a device value above
// the cloud's (or one the cloud lacks) is sent up.
void NetworkDataManager::mergeStars(const std::map<std::string, int>& stars) {
    SettingsStore& store = Engine::current().settings();
    for (const auto& [key, value] : stars) {
        const int level = levelOfName(key, "StarsLevel_", true);
        if (level == 0 || !cloudValueInRange(key, value, 0, kCloudMaxStars)) continue;
        cloudStars_[level] = value;
    }
    const int levels = levelsInGame();
    for (int n = 1; n <= levels; ++n) {
        const int local = localStars(store, n);
        auto known = cloudStars_.find(n);
        const int cloud = known == cloudStars_.end() ? 0 : known->second;
        if (cloud > local) store.raiseInt(keys::starsCount(n), cloud);
        if (local > cloud) {
            dataManager->SetStars(local, n);
            cloudStars_[n] = local;
        }
    }
    store.save();
    if (onlineHooks().refreshMap) onlineHooks().refreshMap();
}

void NetworkDataManager::FetchStarsData() {
    if (!loggedIn()) return;
    std::weak_ptr<bool> alive = alive_;
    dataManager->GetStars([this, alive](const std::map<std::string, int>& stars) {
        if (!alive.expired()) mergeStars(stars);
    });
}

void NetworkDataManager::mergeScores(int upTo, const std::vector<StatisticValue>& scores) {
    SettingsStore& store = Engine::current().settings();
    for (const StatisticValue& s : scores) {
        const int level = levelOfName(s.StatisticName, "Level_", false);
        if (level == 0 || level > upTo || !cloudValueInRange(s.StatisticName, s.Value, 0, kCloudMaxScore)) continue;
        cloudScores_[level] = s.Value;
    }
    const int played = levelBeingPlayed();
    for (int n = 1; n <= upTo; ++n) {
        const int local = localScore(store, n);
        auto known = cloudScores_.find(n);
        const int cloud = known == cloudScores_.end() ? 0 : known->second;
        if (cloud > local) store.raiseInt(keys::score(n), cloud);
        if (local > cloud) {
            dataManager->SetPlayerScore(n, local);
            cloudScores_[n] = local;
        }
        if (n == played) LevelScoreCurrentRecord = std::max(local, cloud);
    }
    store.save();
}

void NetworkDataManager::fetchAndMergeScores(int upTo) {
    upTo = std::min(upTo, levelsInGame());
    if (upTo < 1) return;
    std::weak_ptr<bool> alive = alive_;
    dataManager->FetchAllPlayerScore(upTo, [this, alive, upTo](const std::vector<StatisticValue>& scores) {
        if (!alive.expired()) mergeScores(upTo, scores);
    });
}

void NetworkDataManager::GetPlayerScore() {
    if (!loggedIn()) return;
    const int level = levelBeingPlayed();
    std::weak_ptr<bool> alive = alive_;
    dataManager->GetPlayerScore([this, alive, level](int value) {
        if (alive.expired() || level > levelsInGame()) return;
        if (!cloudValueInRange(levelStatistic(level), value, 0, kCloudMaxScore)) return;
        mergeScores(level, {{levelStatistic(level), value}});
    });
}

void NetworkDataManager::SetPlayerLevel(int level) {
    if (!loggedIn()) return;
    logInfo(str("set player level ", level));
    if (LatestReachedLevel < level) dataManager->SetPlayerLevel(level);
}

void NetworkDataManager::SetPlayerScore(int level, int score) {
    if (!loggedIn() || level < 1 || level > levelsInGame()) return;
    const int best = std::max(score, localScore(Engine::current().settings(), level));
    auto known = cloudScores_.find(level);
    if (known == cloudScores_.end()) {
        // What the cloud holds is not known (its read failed or has not come yet): read it first, so a
        // better score of another device is not written over.
        fetchAndMergeScores(level);
        return;
    }
    if (best > known->second) {
        dataManager->SetPlayerScore(level, best);
        known->second = best;
        LevelScoreCurrentRecord = best;
    }
}

void NetworkDataManager::SendRun(int level, int score, int stars, const LevelRun& run) {
    if (!loggedIn() || score <= LevelScoreCurrentRecord) return;
    PlayFabAuthService::Instance().send(
        "SubmitLevelRun", submitRunRequest(run, score, stars),
        [level](const nlohmann::json&) { logInfo(str("the run of level ", level, " is with the server")); },
        [](const PlayFabError& e) { logWarning(str("playfab: ", e.GenerateErrorReport())); });
}

void NetworkDataManager::SetStars() {
    if (!loggedIn()) return;
    const int level = levelBeingPlayed();
    if (level < 1 || level > levelsInGame()) return;
    const int local = localStars(Engine::current().settings(), level);
    auto known = cloudStars_.find(level);
    if (known == cloudStars_.end()) {
        FetchStarsData();
        return;
    }
    if (local > known->second) {
        dataManager->SetStars(local, level);
        known->second = local;
    }
}

void NetworkDataManager::SetPlayerScoreTotal(int latestLevel) {
    if (!loggedIn()) return;
    fetchAndMergeScores(latestLevel);
}

void NetworkDataManager::SetTotalStars() {
    if (!loggedIn()) return;
    FetchStarsData();
}

void NetworkDataManager::SyncAllData() { SyncAllData(localLatestReachedLevel()); }

void NetworkDataManager::SyncAllData(int latestLevel) {
    if (!loggedIn()) return;
    latestLevel = std::min(latestLevel, levelsInGame());
    SetTotalStars();
    SetPlayerLevel(latestLevel);
    SetPlayerScoreTotal(latestLevel);
    if (NetworkManager::currencyManager) {
        NetworkManager::currencyManager->SetBalance(Engine::current().settings().getInt(keys::Gems, 0));
    }
}

void NetworkDataManager::TrySyncAllData() {
    if (!loggedIn()) return;
    const int local = localLatestReachedLevel();
    logInfo(str("reached level  ", local, " ", LatestReachedLevel));
    if (local > LatestReachedLevel) {
        logInfo("reached higher level than synced");
        SyncAllData(local);
    }
}

void NetworkDataManager::fetchAllData() {
    if (!loggedIn()) {
        if (NetworkManager::THIS) NetworkManager::THIS->FetchAllDataComplete();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto complete = [] {
        if (NetworkManager::THIS) NetworkManager::THIS->FetchAllDataComplete();
    };
    dataManager->GetPlayerLevel([this, alive, complete](int value) {
        if (alive.expired()) return;
        takeCloudLevel(value);
        dataManager->GetStars([this, alive](const std::map<std::string, int>& stars) {
            if (alive.expired()) return;
            mergeStars(stars);
            fetchAndMergeScores(std::max(LatestReachedLevel, localLatestReachedLevel()));
        });
        complete();
    }, complete);
}

}  // namespace wb::online
