#include "game/online/data_manager.h"

#include <algorithm>
#include <charconv>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/cloud_values.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_auth_service.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"

namespace wb::online {

int levelBeingPlayed() {
    if (InitScript::services.currentLevel) return InitScript::services.currentLevel();
    return std::max(1, Engine::current().settings().getInt(keys::OpenLevel, 0));
}

std::string levelStatistic(int level) { return "Level_" + std::to_string(level); }

namespace {

void logFailure(const PlayFabError& e) { logWarning(str("playfab: ", e.GenerateErrorReport())); }

// Sends one statistic as a one-element "Statistics" array. The success lambda keeps only the
// pointer okMessage and runs after this function has returned, so pass a string literal, as both
// callers do, and not the text of a temporary string.
void updateStatistic(const std::string& name, int value, const char* okMessage) {
    nlohmann::json request = {{"Statistics", {{{"StatisticName", name}, {"Value", value}}}}};
    PlayFabAuthService::Instance().send("UpdatePlayerStatistics", std::move(request),
                                        [okMessage](const nlohmann::json&) { logInfo(okMessage); }, logFailure);
}

// A decimal integer and nothing else.
bool parseDecimal(const std::string& s, int& out) {
    if (s.empty()) return false;
    // from_chars stops at the first character that is not a digit, so the end pointer has to be
    // compared too: "12a" reads 12 but stops before the "a" and is refused. "-3" passes; "+3", "
    // 3" and a number too large for int do not. Use `out` only when the result is true, since
    // "12a" has already written 12 to it.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

void PlayFabDataManager::SetPlayerScore(int level, int score) {
    // The player's own row of the level leaderboard shows the new best at once.
    for (LeadboardPlayerData& row : NetworkManager::leadboardList) {
        // The rows are changed before the request is sent and are not put back if it fails. The
        // score is taken as given, with no comparison against the row's old value.
        if (NetworkManager::IsYou(row.userID)) row.score = score;
    }
    updateStatistic(levelStatistic(level), score, "Successfully updated user score");
}

void PlayFabDataManager::SetPlayerLevel(int level) {
    // Set before the request goes out, so the local value moves on whatever the server answers.
    NetworkDataManager::LatestReachedLevel = level;
    updateStatistic("Level", level, "Successfully updated user level");
}

// Shared reader behind the level and score getters. Exactly one of three things follows an answer:
// `cb` with the list, `otherwise` when there is no "Statistics" array or the call failed, or
// silence when the manager is gone. An empty array still counts as a list and reaches `cb`, so
// callers must cope with finding nothing in it.
void PlayFabDataManager::getStatistics(std::vector<std::string> names,
                                       std::function<void(const std::vector<StatisticValue>&)> cb,
                                       std::function<void()> otherwise) {
    std::weak_ptr<bool> alive = alive_;
    PlayFabAuthService::Instance().send(
        "GetPlayerStatistics", {{"StatisticNames", names}},
        [alive, cb = std::move(cb), otherwise](const nlohmann::json& d) {
            if (alive.expired()) return;
            auto it = d.find("Statistics");
            if (it == d.end() || !it->is_array()) {
                logInfo("No user data available");
                if (otherwise) otherwise();
                return;
            }
            std::vector<StatisticValue> out;
            for (const auto& s : *it) {
                StatisticValue v;
                // An entry without a name or a whole-number value is skipped alone; the rest of
                // the list is still delivered.
                if (!jsonHasString(s, "StatisticName") || !jsonInt(s, "Value", v.Value)) continue;
                v.StatisticName = jsonString(s, "StatisticName");
                out.push_back(std::move(v));
            }
            cb(out);
        },
        [alive, otherwise](const PlayFabError& e) {
            logFailure(e);
            if (!alive.expired() && otherwise) otherwise();
        });
}

// `otherwise` is handed over twice on purpose: getStatistics runs it for an error or a missing
// list, and the lambda runs it when a list came without "Level". The two cases exclude each other,
// so it runs at most once.
void PlayFabDataManager::GetPlayerLevel(std::function<void(int)> cb, std::function<void()> otherwise) {
    getStatistics(
        {"Level"},
        [cb = std::move(cb), otherwise](const std::vector<StatisticValue>& list) {
            bool any = false;
            for (const auto& s : list) {
                if (s.StatisticName != "Level") continue;
                any = true;
                cb(s.Value);
            }
            if (!any && otherwise) otherwise();
        },
        otherwise);
}

void PlayFabDataManager::GetPlayerScore(std::function<void(int)> cb) {
    // The name is fixed when the request is made. If the player moves to another level before the
    // answer comes, the score is still matched against the level that was asked for.
    const std::string name = levelStatistic(levelBeingPlayed());
    getStatistics({name}, [cb = std::move(cb), name](const std::vector<StatisticValue>& list) {
        for (const auto& s : list) {
            if (s.StatisticName == name) cb(s.Value);
        }
    });
}

void PlayFabDataManager::FetchAllPlayerScore(int currentLevel,
                                             std::function<void(const std::vector<StatisticValue>&)> cb) {
    // The cloud's level has been checked against the levels that exist; this bound keeps a caller that
    // did not from building names without end.
    currentLevel = std::min(currentLevel, std::max(1, levelsInGame()));
    if (currentLevel < 1) return;  // no names to ask for
    // The server answers at most kStatisticsPerCall names a call: one request per block, and the callback
    // once with all of them, only when every block arrived (a missing block would read as "the cloud has
    // no score" and a lower device score would be pushed over it).
    struct Gather {
        std::vector<StatisticValue> values;
        int waiting = 0;
        bool failed = false;
    };
    auto gather = std::make_shared<Gather>();
    auto shared = std::make_shared<std::function<void(const std::vector<StatisticValue>&)>>(std::move(cb));
    gather->waiting = (currentLevel + kStatisticsPerCall - 1) / kStatisticsPerCall;
    for (int first = 1; first <= currentLevel; first += kStatisticsPerCall) {
        std::vector<std::string> names;
        for (int k = first; k <= std::min(currentLevel, first + kStatisticsPerCall - 1); ++k) {
            names.push_back(levelStatistic(k));
        }
        getStatistics(
            std::move(names),
            [gather, shared](const std::vector<StatisticValue>& part) {
                gather->values.insert(gather->values.end(), part.begin(), part.end());
                if (--gather->waiting == 0 && !gather->failed && *shared) (*shared)(gather->values);
            },
            [gather] {
                gather->failed = true;
                --gather->waiting;
            });
    }
}

void PlayFabDataManager::SetStars(int stars, int level) {
    if (!NetworkManager::THIS || !NetworkManager::THIS->isLoggedIn) return;
    // Seven as the level and three stars give {"StarsLevel_7": "3"}. The count is sent as text
    // because GetStars parses it back from a string.
    nlohmann::json request = {{"Data", {{"StarsLevel_" + std::to_string(level), std::to_string(stars)}}}};
    PlayFabAuthService::Instance().send("UpdateUserData", std::move(request),
                                        [](const nlohmann::json&) { logInfo("Successfully updated user data"); },
                                        logFailure);
}

void PlayFabDataManager::GetStars(std::function<void(const std::map<std::string, int>&)> cb) {
    std::weak_ptr<bool> alive = alive_;
    PlayFabAuthService::Instance().send(
        "GetUserData", {{"PlayFabId", NetworkManager::UserID()}},
        [alive, cb = std::move(cb)](const nlohmann::json& d) {
            if (alive.expired()) return;
            auto it = d.find("Data");
            if (it == d.end() || !it->is_object()) {
                logInfo("No user data available");
                return;
            }
            // An empty set is an answer too: the cloud has no stars yet, and the device's are pushed.
            if (it->empty()) logInfo("No user data available");
            std::map<std::string, int> stars;
            for (auto e = it->begin(); e != it->end(); ++e) {
                if (e.key().find("StarsLevel_") == std::string::npos) continue;
                int v = 0;
                if (!parseDecimal(jsonString(e.value(), "Value"), v)) {
                    logWarning(str("playfab: user data ", e.key(), " is not a whole number; left alone"));
                    continue;
                }
                stars[e.key()] = v;
            }
            cb(stars);
        },
        logFailure);
}

}  // namespace wb::online
