#include "game/online/network_data_manager.h"

#include <charconv>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_manager.h"
#include "game/online/online_hooks.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"

namespace wb::online {

int NetworkDataManager::LatestReachedLevel = 1;
int NetworkDataManager::LevelScoreCurrentRecord = 1;

void NetworkDataManager::Reset() {
    LatestReachedLevel = 1;
    LevelScoreCurrentRecord = 1;
}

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

// Drops all three subscriptions, so a later login does not reach this object.
void NetworkDataManager::Logout() {
    dataManager->Logout();
    onLogin_.reset();
    onEnterGame_.reset();
    onLogout_.reset();
}

void NetworkDataManager::GetPlayerLevel() {
    if (!loggedIn()) return;
    // The answer may arrive after this object is gone; expired() is then true and this is not
    // touched.
    std::weak_ptr<bool> alive = alive_;
    dataManager->GetPlayerLevel([this, alive](int value) {
        if (alive.expired()) return;
        LatestReachedLevel = value;
        logInfo(str("got level ", value));
        // LatestReachedLevel was set just above, so with an answer of 0 the check in
        // SetPlayerLevel finds 0 < 1 and level 1 is sent.
        if (value <= 0) SetPlayerLevel(1);
        GetStars();
    });
}

void NetworkDataManager::GetStars() {
    if (!loggedIn()) return;
    if (Engine::current().activeSceneName() == "menu") return;
    const int local = localLatestReachedLevel();
    logInfo(str("reached level  ", local, " ", LatestReachedLevel));
    // Only a strictly higher device level pushes: 6 against 5 does, while 5 against 5 pulls the
    // stars.
    if (local > LatestReachedLevel) {
        logInfo("reached higher level than synced");
        SyncAllData();
    } else {
        FetchStarsData();
    }
}

// Cloud counts replace the local ones without a comparison, even when they are lower. The level
// comes from the key: "StarsLevel_12" sets the stars of level 12.
void NetworkDataManager::writeStars(const std::map<std::string, int>& stars) {
    SettingsStore& store = Engine::current().settings();
    for (const auto& [key, value] : stars) {
        const std::string prefix = "StarsLevel_";
        auto at = key.find(prefix);
        if (at == std::string::npos) continue;
        const std::string number = key.substr(at + prefix.size());
        int level = 0;
        auto r = std::from_chars(number.data(), number.data() + number.size(), level);
        // The whole remainder has to be a number: "12x" stops the parse early and an empty
        // remainder is an error, so both are skipped.
        if (r.ec != std::errc() || r.ptr != number.data() + number.size()) continue;
        store.setInt(keys::starsCount(level), value);
    }
    store.save();
    if (onlineHooks().refreshMap) onlineHooks().refreshMap();
}

void NetworkDataManager::FetchStarsData() {
    if (!loggedIn()) return;
    std::weak_ptr<bool> alive = alive_;
    dataManager->GetStars([this, alive](const std::map<std::string, int>& stars) {
        if (!alive.expired()) writeStars(stars);
    });
}

void NetworkDataManager::GetPlayerScore() {
    if (!loggedIn()) return;
    const int level = levelBeingPlayed();
    // The level is captured when the request goes out, so the answer is stored under that level
    // even if another is being played by then. The callback uses no member and needs no lifetime
    // check.
    dataManager->GetPlayerScore([level](int value) {
        LevelScoreCurrentRecord = value;
        SettingsStore& store = Engine::current().settings();
        store.setInt(keys::score(level), value);
        store.save();
    });
}

void NetworkDataManager::SetPlayerLevel(int level) {
    if (!loggedIn()) return;
    logInfo(str("set player level ", level));
    // The cloud level is not lowered from here: with 7 in the cloud, 7 is not sent and 8 is.
    if (LatestReachedLevel < level) dataManager->SetPlayerLevel(level);
}

void NetworkDataManager::SetPlayerScore(int level, int score) {
    if (!loggedIn()) return;
    if (score > LevelScoreCurrentRecord) dataManager->SetPlayerScore(level, score);
}

// Reads the count from the settings store, so the level's new stars must be stored there before
// the call.
void NetworkDataManager::SetStars() {
    if (!loggedIn()) return;
    const int level = levelBeingPlayed();
    dataManager->SetStars(Engine::current().settings().getInt(keys::starsCount(level), 0), level);
}

void NetworkDataManager::SetPlayerScoreTotal(int latestLevel) {
    if (!loggedIn()) return;
    SettingsStore& store = Engine::current().settings();
    for (int n = 1; n <= latestLevel; ++n) SetPlayerScore(n, store.getInt(keys::score(n), 0));
}

// Walks the map's level markers, so without an InitScript no stars are sent, while the rest of
// SyncAllData still runs.
void NetworkDataManager::SetTotalStars() {
    if (!loggedIn() || !InitScript::Instance) return;
    SettingsStore& store = Engine::current().settings();
    for (const MapLevelMarker& m : InitScript::Instance->GetMapLevels()) {
        if (m.locked) continue;
        dataManager->SetStars(store.getInt(keys::starsCount(m.number), 0), m.number);
    }
}

void NetworkDataManager::SyncAllData() { SyncAllData(localLatestReachedLevel()); }

void NetworkDataManager::SyncAllData(int latestLevel) {
    if (!loggedIn()) return;
    SetTotalStars();
    SetPlayerLevel(latestLevel);
    SetPlayerScoreTotal(latestLevel);
    if (NetworkManager::currencyManager) {
        NetworkManager::currencyManager->SetBalance(Engine::current().settings().getInt(keys::Gems, 0));
    }
}

// Unlike GetStars this does not pull: a device level with or behind the cloud is left alone. The
// level is read once, so the comparison and the push use the same number.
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
        // Completion is reported here too, because NetworkManager::FetchAllData has already put up
        // the busy display.
        if (NetworkManager::THIS) NetworkManager::THIS->FetchAllDataComplete();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Looks the hub up when it runs, as the hub may be gone by the time an answer arrives.
    auto complete = [] {
        if (NetworkManager::THIS) NetworkManager::THIS->FetchAllDataComplete();
    };
    dataManager->GetPlayerLevel([this, alive, complete](int value) {
        if (alive.expired()) return;
        LatestReachedLevel = value;
        logInfo(str("got level ", value));
        if (value <= 0) SetPlayerLevel(1);
        dataManager->GetStars([this, alive](const std::map<std::string, int>& stars) {
            if (alive.expired()) return;
            writeStars(stars);
            dataManager->FetchAllPlayerScore(LatestReachedLevel, [](const std::vector<StatisticValue>& scores) {
                SettingsStore& store = Engine::current().settings();
                for (const StatisticValue& s : scores) {
                    const std::string prefix = "Level_";
                    // Matches only at the start of the name: "Level_12" gives 12, while
                    // "StarsLevel_12" is passed over.
                    if (s.StatisticName.rfind(prefix, 0) != 0) continue;
                    const std::string number = s.StatisticName.substr(prefix.size());
                    int level = 0;
                    auto r = std::from_chars(number.data(), number.data() + number.size(), level);
                    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) continue;
                    store.setInt(keys::score(level), s.Value);
                }
                store.save();
            });
        });
        complete();
    }, complete);
}

}  // namespace wb::online
