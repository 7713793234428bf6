#pragma once
// NetworkFriendsManager: the friends and leaderboard front over the backend store (friends_manager.h).
// Every request goes out only while signed in.
//
//   login             the friends who play are fetched: the player's own entry plus one per friend
//   map state         the friends' reached levels ("Level") are read again; OnFriendsOnMapLoaded on the map
//   pre-level menu    0.5 s after the menu opens (and once signed in) the board of the open level around
//                     the player is fetched into NetworkManager::leadboardList; OnLevelLeadboardLoaded
//   pictures          after the friends arrive and after each board, every picture record without a
//                     picture asks the avatar service (avatar_service.h) for one; each arrival raises
//                     NetworkManager::OnPictureLoaded, the player's own also OnPlayerPictureLoaded
//   logout            stops listening, the friends list is cleared
//
// Made by NetworkManager on its first frame. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/routine.h"
#include "game/online/friends_manager.h"

namespace wb::online {

// A known player's picture: the backend id and the avatar reference to download it from.
struct ProfilePicData {
    std::string userID;
    std::string imageUrl;
    std::string picture;     // its art name (a downloaded picture or a default avatar), empty until known
    bool requested = false;  // asked of the avatar service, no answer yet
};

// A friend shown on the map.
struct FriendData {
    std::string FacebookID;  // empty for the player's own entry
    std::string name;        // shown under the friend's picture on the map
    int level = 0;           // latest reached level
    ProfilePicData profilePicData;
};

class NetworkFriendsManager {
public:
    // Class-wide lists shared by both scenes; they start empty.
    static std::vector<FriendData> Friends;
    static std::vector<ProfilePicData> profilePicsList;
    // The player's own picture (an art name), empty until it is known.
    static std::string profilePic;

    explicit NetworkFriendsManager(std::unique_ptr<IFriendsManager> store = nullptr);
    ~NetworkFriendsManager();

    std::unique_ptr<IFriendsManager> friendsManager;

    void GetFriends();
    void PlaceFriendsPositionsOnMap();
    // Starts the request routine (on the hub's object, so it outlives the menu).
    void GetLeadboardOnLevel();
    // The rows of an answer go into the picture list and NetworkManager::leadboardList.
    void OnLeadboardLoaded(const std::vector<LeadboardPlayerData>& rows);
    void Logout();
    // Asks for the picture of every record that has none and is not asked for already.
    static void DownLoadProfilePictures();

    // Adds a friend unless one with the same backend id is there; its picture record likewise.
    static void AddFriend(const FriendData& f);
    static ProfilePicData& AddProfilePicData(const ProfilePicData& p);
    static ProfilePicData* findPicture(const std::string& userID);

private:
    static bool loggedIn();
    Routine getLeadboardCor();
    Subscription onLogin_, onMap_, onMenu_, onLogout_, onBoard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
