#include "game/online/friends_manager.h"

#include "engine/log.h"
#include "game/online/data_manager.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_auth_service.h"
#include "game/online/playfab_client.h"
#include "game/shared/game_event.h"

namespace wb::online {

namespace {

void logFailure(const PlayFabError& e) {
    logWarning(str("playfab: ", e.GenerateErrorReport()));
}

// Null stands for both a missing key and a value that is not an array; the readers then return an
// empty result. The pointer is into data and is valid only as long as data is.
const nlohmann::json* listOf(const nlohmann::json& data, const char* key) {
    auto it = data.find(key);
    return it != data.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::vector<FriendEntry> PlayFabFriendsManager::readFriends(const nlohmann::json& data) {
    std::vector<FriendEntry> out;
    if (const auto* list = listOf(data, "Friends")) {
        for (const auto& f : *list) {
            if (!f.is_object() || !jsonHasString(f, "FriendPlayFabId")) continue;
            auto info = f.find("FacebookInfo");
            // Friends without a Facebook id are left out, even when they have a PlayFab id.
            if (info == f.end() || !info->is_object() || !jsonHasString(*info, "FacebookId")) continue;
            FriendEntry e{jsonString(*info, "FacebookId"), jsonString(f, "FriendPlayFabId"),
                          jsonString(f, "TitleDisplayName")};
            // The title's display name comes first; the Facebook full name only fills in when that
            // is empty.
            if (e.name.empty()) e.name = jsonString(*info, "FullName");
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::map<std::string, int> PlayFabFriendsManager::readLevels(const nlohmann::json& data) {
    std::map<std::string, int> out;
    if (const auto* list = listOf(data, "Leaderboard")) {
        for (const auto& e : *list) {
            int value = 0;
            if (!e.is_object() || !jsonHasString(e, "PlayFabId") || !jsonInt(e, "StatValue", value)) continue;
            // Should an id appear twice, the later entry wins.
            out[jsonString(e, "PlayFabId")] = value;
        }
    }
    return out;
}

std::vector<LeadboardPlayerData> PlayFabFriendsManager::readLeadboard(const nlohmann::json& data) {
    std::vector<LeadboardPlayerData> rows;
    if (const auto* list = listOf(data, "Leaderboard")) {
        for (const auto& e : *list) {
            LeadboardPlayerData row;
            // The checks also fill row.score and row.position, so a row is used only once both
            // numbers have been read.
            if (!e.is_object() || !jsonHasString(e, "PlayFabId") || !jsonInt(e, "StatValue", row.score) ||
                !jsonInt(e, "Position", row.position)) {
                continue;
            }
            row.userID = jsonString(e, "PlayFabId");
            auto profile = e.find("Profile");
            if (profile != e.end() && profile->is_object()) {
                row.Name = jsonString(*profile, "DisplayName");
                row.imageUrl = jsonString(*profile, "AvatarUrl");
            }
            // The profile is optional; without a name there, the entry's own DisplayName is used.
            if (row.Name.empty()) row.Name = jsonString(e, "DisplayName");
            logInfo(str(row.Name, " ", row.userID, " ", row.position, " ", row.score));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void PlayFabFriendsManager::GetFriends(std::function<void(const std::vector<FriendEntry>&)> cb) {
    // The callback holds only a weak reference to alive_. Once the manager is gone it has expired,
    // and a late answer is dropped before it reaches the caller's code.
    std::weak_ptr<bool> alive = alive_;
    PlayFabAuthService::Instance().send(
        "GetFriendsList", {{"IncludeFacebookFriends", true}},
        [alive, cb = std::move(cb)](const nlohmann::json& d) {
            if (!alive.expired()) cb(readFriends(d));
        },
        logFailure);
}

void PlayFabFriendsManager::PlaceFriendsPositionsOnMap(
    std::function<void(const std::map<std::string, int>&)> cb) {
    logInfo("place friends");
    std::weak_ptr<bool> alive = alive_;
    PlayFabAuthService::Instance().send(
        "GetFriendLeaderboard",
        {{"StatisticName", "Level"},
         {"StartPosition", 0},
         {"MaxResultsCount", 100},
         {"IncludeFacebookFriends", true}},
        [alive, cb = std::move(cb)](const nlohmann::json& d) {
            if (!alive.expired()) cb(readLevels(d));
        },
        logFailure);
}

void PlayFabFriendsManager::GetLeadboardOnLevel(
    int level, std::function<void(const std::vector<LeadboardPlayerData>&)> cb) {
    std::weak_ptr<bool> alive = alive_;
    nlohmann::json request = {{"StatisticName", levelStatistic(level)},
                              {"MaxResultsCount", 10},
                              {"PlayFabId", NetworkManager::UserID()},
                              {"ProfileConstraints", {{"ShowAvatarUrl", true}, {"ShowDisplayName", true}}}};
    PlayFabAuthService::Instance().send(
        "GetLeaderboardAroundPlayer", std::move(request),
        [alive, cb = std::move(cb)](const nlohmann::json& d) {
            if (alive.expired()) return;
            // On the map the shared list is emptied before the callback gets the new rows, so rows
            // of an earlier level do not stay in it. In other states it is left alone.
            if (GameEvent::currentStatus() == GameState::Map) NetworkManager::leadboardList.clear();
            cb(readLeadboard(d));
        },
        logFailure);
}

}  // namespace wb::online
