#include "game/online/network_manager.h"

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/alert_dialog.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/cloud_values.h"
#include "game/online/friend_avatars.h"
#include "game/online/leadboard_strip.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_friends_manager.h"
#include "game/online/online_hooks.h"
#include "game/online/playfab_auth_service.h"
#include "game/online/player_avatar.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"

namespace wb::online {

Ref<NetworkManager> NetworkManager::THIS;
std::optional<std::string> NetworkManager::userID;
std::unique_ptr<NetworkCurrencyManager> NetworkManager::currencyManager;
std::unique_ptr<NetworkDataManager> NetworkManager::dataManager;
std::unique_ptr<NetworkFriendsManager> NetworkManager::friendsManager;
std::vector<LeadboardPlayerData> NetworkManager::leadboardList;
Event<> NetworkManager::OnLoginEvent;
Event<> NetworkManager::OnLogoutEvent;
Event<> NetworkManager::OnFriendsOnMapLoaded;
Event<> NetworkManager::OnPlayerPictureLoaded;
Event<> NetworkManager::OnLevelLeadboardLoaded;
Event<const std::string&> NetworkManager::OnPictureLoaded;

// One shared set, made on the first call. resetStatics does not touch it.
OnlineHooks& onlineHooks() {
    static OnlineHooks hooks;
    return hooks;
}

void NetworkManager::resetStatics() {
    THIS = nullptr;
    userID.reset();
    dataManager.reset();
    currencyManager.reset();
    friendsManager.reset();
    leadboardList.clear();
    NetworkFriendsManager::Friends.clear();
    NetworkFriendsManager::profilePicsList.clear();
    NetworkFriendsManager::profilePic.clear();
    OnLoginEvent.clear();
    OnLogoutEvent.clear();
    OnFriendsOnMapLoaded.clear();
    OnPlayerPictureLoaded.clear();
    OnLevelLeadboardLoaded.clear();
    OnPictureLoaded.clear();
    NetworkDataManager::Reset();
    NetworkCurrencyManager::currentBalance = 0;
    NetworkCurrencyManager::balanceRead = false;
    resetCloudValueLog();
}

// If a hub already exists, the new one destroys its own object in awake, so the reference returned
// here is not the one in THIS.
NetworkManager& NetworkManager::build(Engine& engine) {
    return engine.createObject("NetworkManager").addComponent<NetworkManager>();
}

void NetworkManager::awake() {
    if (THIS && THIS.get() != this) {
        wb::destroy(object());
        return;
    }
    THIS = this;
    object().dontDestroyOnLoad();
    sceneLoaded_ = object().engine().sceneLoaded.subscribe(
        [this](const std::string& scene) {
            attachLeadboardStrips(object().engine());
            if (scene == "map") {
                attachFriendAvatars(object().engine());
                attachPlayerAvatar(object().engine());
            }
            startRoutine(afterSceneLoad(scene));
        });
    sessionLost_ = PlayFabAuthService::OnSessionLost.subscribe([this] { sessionLost(); });
    // A hub made during a scene load (after a sign-out) hears only the next load: the scene already there
    // gets its strips and avatars now.
    attachLeadboardStrips(object().engine());
    if (object().engine().activeSceneName() == "map") {
        attachFriendAvatars(object().engine());
        attachPlayerAvatar(object().engine());
    }
}

// A duplicate hub must not replace the managers of the real one. Until this has run the managers
// are null, which FetchAllData and afterSceneLoad check for.
void NetworkManager::start() {
    if (THIS.get() != this) return;
    currencyManager = std::make_unique<NetworkCurrencyManager>();
    dataManager = std::make_unique<NetworkDataManager>();
    friendsManager = std::make_unique<NetworkFriendsManager>();
}

// A duplicate hub also comes through here, and without the check it would take the live hub's
// managers with it.
void NetworkManager::onDestroy() {
    if (THIS.get() != this) return;
    THIS = nullptr;
    dataManager.reset();
    currencyManager.reset();
    friendsManager.reset();
}

void NetworkManager::sessionLost() {
    if (THIS.get() != this || !isLoggedIn) return;
    logInfo("online: the session ended; signed out, playing offline");
    SetIsLoggedIn(false);
    startRoutine(remakeFronts());
}

Routine NetworkManager::remakeFronts() {
    co_await nextFrame();
    if (THIS.get() != this || isLoggedIn) co_return;
    currencyManager = std::make_unique<NetworkCurrencyManager>();
    dataManager = std::make_unique<NetworkDataManager>();
    friendsManager = std::make_unique<NetworkFriendsManager>();
}

// The scene name is taken by value because the routine outlives the event that passed it.
// dataManager is tested after the wait, since it may have been made or released meanwhile.
Routine NetworkManager::afterSceneLoad(std::string scene) {
    co_await seconds(1.f);
    if (scene == "map" && dataManager) dataManager->TrySyncAllData();
}

std::string NetworkManager::UserID() { return userID.value_or(""); }

void NetworkManager::SetUserID(const std::string& id) {
    SettingsStore& store = Engine::current().settings();
    const std::string stored = store.getString(keys::UserID, "");
    if (id != stored && !stored.empty() && userID && !userID->empty()) {
        // Another account signed in during this run: the device's progress belonged to the first one.
        logInfo("online: another account signed in; the device's progress is cleared");
        // The server the game signs in to and the remembered e-mail sign-in are the device's, not the
        // progress of an account: they stay (the remembered id was just linked to the new account).
        struct Kept {
            std::string_view key;
            bool text;
            std::string value;
            int number = 0;
        };
        std::vector<Kept> kept;
        for (auto [key, text] : {std::pair{keys::ServerAddress, true}, std::pair{keys::PlayFabLoginRemember, false},
                                 std::pair{keys::PlayFabIdPassGuid, true}}) {
            if (!store.hasKey(key)) continue;
            kept.push_back({key, text, text ? store.getString(key, "") : "", text ? 0 : store.getInt(key, 0)});
        }
        store.deleteAll();
        for (const Kept& k : kept) {
            if (k.text) {
                store.setString(k.key, k.value);
            } else {
                store.setInt(k.key, k.number);
            }
        }
        NetworkDataManager::Reset();
        NetworkCurrencyManager::currentBalance = 0;
        NetworkCurrencyManager::balanceRead = false;
        // The profile's class-wide counts belonged to that account too (its gems would otherwise be
        // pushed to the new one at login).
        InitScript::Gems = 0;
        InitScript::Lifes = 0;
        if (onlineHooks().refreshMap) onlineHooks().refreshMap();
    }
    userID = id;
    store.setString(keys::UserID, id);
    store.save();
}

// The flag is set before the event is raised, because the login handlers check it and would do
// nothing otherwise. At logout the handlers already see the player as signed out.
void NetworkManager::SetIsLoggedIn(bool on) {
    isLoggedIn = on;
    Event<>& e = on ? OnLoginEvent : OnLogoutEvent;
    if (e.count() > 0) e.raise();
}

// Answers from the presence of the service's client; no request is made.
bool NetworkManager::IsConnectedToInternet() { return PlayFabAuthService::Instance().client != nullptr; }

void NetworkManager::ShowNetworkConnectionErrorPopup() {
    showAlert(Engine::current(), tr("Oops"),
              tr("Network Error, Looks like you're not connected to a stable internet connection, please connect to "
                 "internet for better experience"),
              {tr("OK")});

}

void NetworkManager::UpdateName(const std::string& name) {
    PlayFabAuthService::Instance().UpdateName(name);
    SettingsStore& store = Engine::current().settings();
    store.setInt(keys::DisplayNameSaved, 1);
    store.save();
}

// The flag is stored only when the answer carries no error. The caller's function gets the same
// pointer, null on success.
void NetworkManager::UpdateName(const std::string& name, std::function<void(const PlayFabError*)> done) {
    PlayFabAuthService::Instance().UpdateName(name, [done = std::move(done)](const PlayFabError* refused) {
        // The answer may come when no engine is current; the flag is then skipped but the caller
        // is still told.
        if (!refused && Engine::hasCurrent()) {
            SettingsStore& store = Engine::current().settings();
            store.setInt(keys::DisplayNameSaved, 1);
            store.save();
        }
        if (done) done(refused);
    });
}

void NetworkManager::FetchAllData() {
    showBusy();
    if (dataManager) {
        dataManager->fetchAllData();
    } else {
        // With no data manager there is no download to end the busy display, so it is taken down
        // at once.
        FetchAllDataComplete();
    }
}

void NetworkManager::FetchAllDataComplete() { hideBusy(); }

// False for any id, even an empty one, until SetUserID has run.
bool NetworkManager::IsYou(const std::string& playFabId) { return userID && *userID == playFabId; }

void NetworkManager::PlayerPictureLoaded() { OnPlayerPictureLoaded.raise(); }

void NetworkManager::LevelLeadboardLoaded() { OnLevelLeadboardLoaded.raise(); }

// The answer may arrive after the player has left the map, where the event is not wanted.
void NetworkManager::FriendsOnMapLoaded() {
    if (object().engine().activeSceneName() == "map") OnFriendsOnMapLoaded.raise();
}

}  // namespace wb::online
