#pragma once
// NetworkDataManager: decides when the device pushes its levels, scores and stars to the cloud and when it
// pulls the cloud's copy into the settings store (the working copy the game reads). Every operation does
// nothing while NetworkManager::THIS is not logged in, so the game plays offline as without it.
//
//   login          cloud "Level" read; a device ahead pushes, else the stars and scores are merged
//   level entered  the level's cloud best score is merged
//   level won      score (with the run behind it), level + 1 (if above the cloud's), stars of the level:
//                  each sent when it beats
//                  what the cloud is known to hold (read first when that is not known)
//   map loaded     a device ahead of the cloud pushes
//   new account    full download: level, stars, then the scores of levels 1 to the higher level
//
// Merging never loses: for stars and best scores both sides keep the larger (a cloud value above the
// device's raises the device, a device value above the cloud's or one the cloud lacks is sent up), and the
// cloud "Level" only grows. Every cloud number is checked first (cloud_values.h).
//
// Made by NetworkManager on its first frame; stops listening on logout. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "game/online/data_manager.h"
#include "game/online/level_run.h"

namespace wb::online {

class NetworkDataManager {
public:
    // ---- class-wide sync state; both start at 1 and go back to 1 on Reset()
    static int LatestReachedLevel;       // the highest "Level" known to be in the cloud
    static int LevelScoreCurrentRecord;  // the cloud best score last read for the level being played
    static void Reset();

    explicit NetworkDataManager(std::unique_ptr<IDataManager> store = nullptr);
    ~NetworkDataManager();

    std::unique_ptr<IDataManager> dataManager;

    void Logout();
    void GetPlayerLevel();
    void GetStars();
    void FetchStarsData();
    void GetPlayerScore();
    void SetPlayerLevel(int level);
    void SetPlayerScore(int level, int score);
    // The run behind a won level's score, to the title's own call SubmitLevelRun; sent when the score is
    // one SetPlayerScore sends (logged in, above the record), so the server can rank it once replayed.
    void SendRun(int level, int score, int stars, const LevelRun& run);
    // The stars of the level being played, from its "Level.NNN.StarsCount".
    void SetStars();
    void SetPlayerScoreTotal(int latestLevel);
    void SetTotalStars();
    void SyncAllData();
    void SyncAllData(int latestLevel);
    void TrySyncAllData();
    // The full download after an account change (NetworkManager::FetchAllData).
    void fetchAllData();

    // Does nothing (boosters are not kept in the cloud).
    void SetBoosterData() {}
    void GetBoosterData() {}

private:
    static bool loggedIn();
    static int localLatestReachedLevel();
    void takeCloudLevel(int value);
    void mergeStars(const std::map<std::string, int>& stars);
    void mergeScores(int upTo, const std::vector<StatisticValue>& scores);
    void fetchAndMergeScores(int upTo);
    // What the cloud is known to hold, by level: read from it or sent to it this run.
    static std::map<int, int> cloudStars_;
    static std::map<int, int> cloudScores_;
    Subscription onLogin_, onEnterGame_, onLogout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
