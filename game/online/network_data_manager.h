#pragma once
// NetworkDataManager: decides when the device pushes its levels, scores and stars to the cloud and when it
// pulls the cloud's copy into the settings store (the working copy the game reads). Every operation does
// nothing while NetworkManager::THIS is not logged in, so the game plays offline as without it.
//
//   login          cloud "Level" read; a device ahead pushes everything, else the cloud stars are pulled
//   level entered  the cloud best score of the level replaces the local one
//   level won      score (if above the record) with the run behind it, level + 1 (if above the cloud's),
//                  stars of the level
//   map loaded     a device ahead of the cloud pushes everything
//   new account    full download: level, stars, then the scores of levels 1 to the cloud's level
//
// Made by NetworkManager on its first frame; stops listening on logout. Main thread only.
#include <memory>
#include <string>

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
    void writeStars(const std::map<std::string, int>& stars);
    Subscription onLogin_, onEnterGame_, onLogout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
