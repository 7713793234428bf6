#pragma once
// The backend's friends and leaderboards: the friends who play (Facebook id -> backend id), their reached
// levels (the friend leaderboard of "Level") and the players around the signed-in player on a level's
// score board ("Level_<n>"). Errors are logged and the callback is not called.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wb::online {

// One row of a level leaderboard.
struct LeadboardPlayerData {
    std::string Name;      // display name
    std::string userID;    // backend id
    std::string imageUrl;  // avatar reference
    int position = 0;      // place: 0-based from the backend, 1-based once shown
    int score = 0;
    std::string picture;     // the picture's art name once shown
    std::string facebookID;  // not filled
    std::string googleID;    // not filled
};

// A friend who plays, as the backend lists it.
struct FriendEntry {
    std::string facebookId;
    std::string playFabId;
    std::string name;  // the display name in the game, else the first name of the social account
};

class IFriendsManager {
public:
    virtual ~IFriendsManager() = default;
    virtual void GetFriends(std::function<void(const std::vector<FriendEntry>&)> cb) = 0;
    virtual void PlaceFriendsPositionsOnMap(std::function<void(const std::map<std::string, int>&)> cb) = 0;
    virtual void GetLeadboardOnLevel(int level,
                                     std::function<void(const std::vector<LeadboardPlayerData>&)> cb) = 0;
    virtual void Logout() = 0;
};

class PlayFabFriendsManager : public IFriendsManager {
public:
    void GetFriends(std::function<void(const std::vector<FriendEntry>&)> cb) override;
    void PlaceFriendsPositionsOnMap(std::function<void(const std::map<std::string, int>&)> cb) override;
    void GetLeadboardOnLevel(int level,
                             std::function<void(const std::vector<LeadboardPlayerData>&)> cb) override;
    void Logout() override {}

    // Readers of the answers (rows that lack a field the game needs are left out).
    static std::vector<FriendEntry> readFriends(const nlohmann::json& data);
    static std::map<std::string, int> readLevels(const nlohmann::json& data);
    static std::vector<LeadboardPlayerData> readLeadboard(const nlohmann::json& data);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
