#pragma once
// The cloud store of levels, scores and stars behind the progress front (network_data_manager.h), and its
// implementation over the backend's statistics ("Level", "Level_<n>") and user data ("StarsLevel_<n>").
// "Set" calls only log their outcome. A "get" whose answer holds no list logs "No user data available"
// and does not call back, so the waiting step goes no further; an empty list is an answer (the cloud
// holds nothing yet).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wb::online {

struct StatisticValue {
    std::string StatisticName;
    int Value = 0;
};

class IDataManager {
public:
    virtual ~IDataManager() = default;
    virtual void SetPlayerScore(int level, int score) = 0;
    virtual void SetPlayerLevel(int level) = 0;
    // `otherwise` runs when no "Level" arrives (no value, an error): a caller that shows the busy overlay
    // hides it there.
    virtual void GetPlayerLevel(std::function<void(int)> cb, std::function<void()> otherwise = {}) = 0;
    virtual void GetPlayerScore(std::function<void(int)> cb) = 0;
    virtual void FetchAllPlayerScore(int currentLevel, std::function<void(const std::vector<StatisticValue>&)> cb) = 0;
    virtual void SetStars(int stars, int level) = 0;
    virtual void GetStars(std::function<void(const std::map<std::string, int>&)> cb) = 0;
    virtual void Logout() = 0;
};

class PlayFabDataManager : public IDataManager {
public:
    void SetPlayerScore(int level, int score) override;
    void SetPlayerLevel(int level) override;
    void GetPlayerLevel(std::function<void(int)> cb, std::function<void()> otherwise = {}) override;
    // The "Level_<n>" statistic of the level being played.
    void GetPlayerScore(std::function<void(int)> cb) override;
    void FetchAllPlayerScore(int currentLevel, std::function<void(const std::vector<StatisticValue>&)> cb) override;
    void SetStars(int stars, int level) override;
    // Every "StarsLevel_" key of the player's user data whose value is a decimal integer (others are logged
    // and left out).
    void GetStars(std::function<void(const std::map<std::string, int>&)> cb) override;
    void Logout() override {}

    // The most statistic names the server answers in one call.
    static constexpr int kStatisticsPerCall = 100;

private:
    void getStatistics(std::vector<std::string> names, std::function<void(const std::vector<StatisticValue>&)> cb,
                       std::function<void()> otherwise = {});
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The level being played: the game controller's, else the stored "OpenLevel" (0 read as 1).
int levelBeingPlayed();
// "Level_" followed by the level number.
std::string levelStatistic(int level);

}  // namespace wb::online
