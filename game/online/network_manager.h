#pragma once
// NetworkManager: the online hub. It holds the signed-in player's backend id and the logged-in flag, raises
// the login and logout events the other online parts listen to, answers whether the game can reach its
// server, and owns the cloud progress and currency fronts (network_data_manager.h,
// network_currency_manager.h), made on its first frame and gone with it (sign-out).
//
// One live instance (THIS), kept across scene loads; a second one destroys its own object at once. On
// every scene load it waits 1 s and, on the map, lets the progress front push what the cloud lacks.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "game/online/friends_manager.h"

namespace wb {
class Engine;
}

namespace wb::online {

struct PlayFabError;
class NetworkDataManager;
class NetworkCurrencyManager;
class NetworkFriendsManager;

class NetworkManager : public Component {
public:
    static Ref<NetworkManager> THIS;

    // ---- class-wide
    static std::optional<std::string> userID;  // unset until the first login of the process
    static std::unique_ptr<NetworkCurrencyManager> currencyManager;
    static std::unique_ptr<NetworkDataManager> dataManager;
    static std::unique_ptr<NetworkFriendsManager> friendsManager;
    // The rows of the level leaderboard asked for last.
    static std::vector<LeadboardPlayerData> leadboardList;

    static Event<> OnLoginEvent;
    static Event<> OnLogoutEvent;
    static Event<> OnFriendsOnMapLoaded;
    static Event<> OnPlayerPictureLoaded;
    static Event<> OnLevelLeadboardLoaded;
    // A player's picture is known (the backend id): a downloaded one or the default avatar.
    static Event<const std::string&> OnPictureLoaded;

    // Drops the class-wide state and every listener (tests, a new engine).
    static void resetStatics();

    // ---- instance
    bool isLoggedIn = false;

    // The backend id, empty text while unset.
    static std::string UserID();
    // Another account signing in during this run wipes the settings store first (see the source).
    static void SetUserID(const std::string& id);
    bool IsLoggedIn() const { return isLoggedIn; }
    // Raises OnLoginEvent (true) or OnLogoutEvent (false) when it has listeners.
    void SetIsLoggedIn(bool on);

    // A server is configured (the game runs offline without one). A server that is down is found out by
    // the request that fails, as on a phone whose network drops.
    static bool IsConnectedToInternet();
    static void ShowNetworkConnectionErrorPopup();
    void UpdateName(const std::string& name);
    // The same, keeping "DisplayNameSaved" only once the server took the name; `done` gets the refusal
    // (null on success).
    void UpdateName(const std::string& name, std::function<void(const PlayFabError*)> done);
    void FetchAllData();
    void FetchAllDataComplete();
    static bool IsYou(const std::string& playFabId);
    void PlayerPictureLoaded();
    void LevelLeadboardLoaded();
    void FriendsOnMapLoaded();

    void awake() override;
    void start() override;
    void onDestroy() override;

    // Builds the object "NetworkManager" with this component.
    static NetworkManager& build(Engine& engine);

private:
    Routine afterSceneLoad(std::string scene);
    // The session ended and could not be renewed: signed out (OnLogoutEvent), the game plays on offline,
    // and on the next frame fresh fronts wait for the next sign-in.
    void sessionLost();
    Routine remakeFronts();
    Subscription sceneLoaded_;
    Subscription sessionLost_;
};

}  // namespace wb::online
