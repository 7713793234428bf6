#include "game/online/network_friends_manager.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/avatar_service.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_manager.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/ui/menu_manager.h"

namespace wb::online {

std::vector<FriendData> NetworkFriendsManager::Friends;
std::vector<ProfilePicData> NetworkFriendsManager::profilePicsList;
std::string NetworkFriendsManager::profilePic;

NetworkFriendsManager::NetworkFriendsManager(std::unique_ptr<IFriendsManager> store)
    : friendsManager(store ? std::move(store) : std::make_unique<PlayFabFriendsManager>()) {
    onLogin_ = NetworkManager::OnLoginEvent.subscribe([this] { GetFriends(); });
    onMap_ = GameEvent::OnMapState.subscribe([this] { PlaceFriendsPositionsOnMap(); });
    onMenu_ = MenuManager::OnMenuLeadboard.subscribe([this] { GetLeadboardOnLevel(); });
    onLogout_ = NetworkManager::OnLogoutEvent.subscribe([this] { Logout(); });
    onBoard_ = NetworkManager::OnLevelLeadboardLoaded.subscribe([] { DownLoadProfilePictures(); });
}

NetworkFriendsManager::~NetworkFriendsManager() = default;

bool NetworkFriendsManager::loggedIn() {
    return NetworkManager::THIS && NetworkManager::THIS->isLoggedIn;
}

// The pointer goes into profilePicsList, so it must not be kept across a call that may add a
// record, since growth can move the elements.
ProfilePicData* NetworkFriendsManager::findPicture(const std::string& userID) {
    auto it = std::find_if(profilePicsList.begin(), profilePicsList.end(),
                           [&](const ProfilePicData& p) { return p.userID == userID; });
    return it == profilePicsList.end() ? nullptr : &*it;
}

// A known record is returned unchanged, even if p carries another imageUrl; callers that care
// compare the reference themselves. The returned reference holds until the list next grows.
ProfilePicData& NetworkFriendsManager::AddProfilePicData(const ProfilePicData& p) {
    if (ProfilePicData* known = findPicture(p.userID)) return *known;
    profilePicsList.push_back(p);
    return profilePicsList.back();
}

// A known friend keeps the name and level already held, so fetching the list twice neither doubles
// nor updates an entry.
void NetworkFriendsManager::AddFriend(const FriendData& f) {
    for (const FriendData& known : Friends) {
        if (known.profilePicData.userID == f.profilePicData.userID) return;
    }
    AddProfilePicData(f.profilePicData);
    Friends.push_back(f);
}

void NetworkFriendsManager::GetFriends() {
    if (!loggedIn()) return;
    logInfo("GetFriends");
    std::weak_ptr<bool> alive = alive_;
    friendsManager->GetFriends([this, alive](const std::vector<FriendEntry>& friends) {
        if (alive.expired()) return;
        FriendData own;
        own.profilePicData = {NetworkManager::UserID(), FacebookManager::CurrProfileAvatarUrl, {}};
        AddFriend(own);
        // AddFriend leaves an existing record alone, so a new avatar has to be put in here.
        // Assigning the whole record also empties picture and requested, the two fields that would
        // make DownLoadProfilePictures pass it over. An empty reference does not replace a known
        // one.
        if (ProfilePicData* mine = findPicture(own.profilePicData.userID);
            mine && !own.profilePicData.imageUrl.empty() && mine->imageUrl != own.profilePicData.imageUrl) {
            // The player's avatar changed since the record was made: its picture is fetched again.
            *mine = own.profilePicData;
        }
        for (const FriendEntry& e : friends) {
            FriendData f;
            f.FacebookID = e.facebookId;
            f.name = e.name;
            f.profilePicData = {e.playFabId, "fb://" + e.facebookId, {}};
            logInfo(str("found friend ", e.playFabId));
            AddFriend(f);
        }
        DownLoadProfilePictures();
        // The levels are matched against Friends, so an answer to the map event that came before
        // the friends were added changed none of them; they are read again now.
        PlaceFriendsPositionsOnMap();
    });
}

void NetworkFriendsManager::PlaceFriendsPositionsOnMap() {
    if (!loggedIn()) return;
    logInfo("friends on map");
    std::weak_ptr<bool> alive = alive_;
    friendsManager->PlaceFriendsPositionsOnMap([alive](const std::map<std::string, int>& levels) {
        if (alive.expired()) return;
        for (const auto& [playFabId, level] : levels) {
            // The player's own entry is not given a level from this answer.
            if (NetworkManager::IsYou(playFabId)) continue;
            for (FriendData& f : Friends) {
                if (f.profilePicData.userID == playFabId) f.level = level;
            }
        }
        if (NetworkManager::THIS) NetworkManager::THIS->FriendsOnMapLoaded();
    });
}

void NetworkFriendsManager::GetLeadboardOnLevel() {
    if (NetworkManager::THIS) NetworkManager::THIS->startRoutine(getLeadboardCor());
}

Routine NetworkFriendsManager::getLeadboardCor() {
    // Taken before the first wait, because the routine runs on the hub and this object may be
    // destroyed while it is suspended.
    std::weak_ptr<bool> alive = alive_;
    co_await seconds(0.5);
    co_await until([] { return loggedIn(); });
    // Has to come before friendsManager is used; the wait above reads class-wide state only and
    // needs no object.
    if (alive.expired()) co_return;
    logInfo("getting leadboard");
    SettingsStore* s = Engine::current().settingsStore();
    const int level = s ? s->getInt(keys::OpenLevel, 0) : 0;
    // OnLeadboardLoaded only appends, so the rows of the previous board must go first.
    NetworkManager::leadboardList.clear();
    friendsManager->GetLeadboardOnLevel(level, [this, alive](const std::vector<LeadboardPlayerData>& rows) {
        if (!alive.expired()) OnLeadboardLoaded(rows);
    });
}

void NetworkFriendsManager::OnLeadboardLoaded(const std::vector<LeadboardPlayerData>& rows) {
    logInfo(str("leadboard rows ", rows.size()));
    auto& list = NetworkManager::leadboardList;
    for (const LeadboardPlayerData& row : rows) {
        ProfilePicData& pic = AddProfilePicData({row.userID, row.imageUrl, {}});
        // Only a record known before can differ here, as a new one was just made from this row.
        // Clearing requested lets a new request out while an old one is pending; the old answer is
        // dropped because its reference no longer matches.
        if (pic.imageUrl != row.imageUrl) {
            // A new avatar: its picture is fetched again.
            pic.imageUrl = row.imageUrl;
            pic.picture.clear();
            pic.requested = false;
        }
        // A player is listed once, and the first row met is the one kept.
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const LeadboardPlayerData& r) { return r.userID == row.userID; });
        if (!known) list.push_back(row);
        logInfo(str(row.Name, " ", row.userID, " ", row.position, " ", row.score));
    }
    // An empty board raises no event, so its listeners are not called.
    if (!list.empty() && NetworkManager::THIS) NetworkManager::THIS->LevelLeadboardLoaded();
}

namespace {

// For the player, profilePic is set before PlayerPictureLoaded, so listeners of that event already
// find the new art.
void pictureKnown(const std::string& userID, const std::string& art) {
    NetworkManager::OnPictureLoaded.raise(userID);
    if (NetworkManager::IsYou(userID)) {
        NetworkFriendsManager::profilePic = art;
        if (NetworkManager::THIS) NetworkManager::THIS->PlayerPictureLoaded();
    }
}

}  // namespace

// Default pictures and the player's known one are collected first and announced after the walk, so
// a listener that adds records cannot disturb the loop over profilePicsList.
void NetworkFriendsManager::DownLoadProfilePictures() {
    AvatarService* avatars = AvatarService::current();
    std::vector<std::pair<std::string, std::string>> known;  // announced once the list is walked
    // Signed in again after a logout: the player's own picture is known already.
    if (const ProfilePicData* own = findPicture(NetworkManager::UserID());
        own && !own->userID.empty() && !own->picture.empty() && profilePic.empty()) {
        known.emplace_back(own->userID, own->picture);
    }
    for (ProfilePicData& record : profilePicsList) {
        if (!record.picture.empty() || record.requested) continue;
        // A player without a picture of their own shows the default avatar at once.
        if (record.imageUrl.empty() || !avatars) {
            // A record with a reference also ends up here when there is no avatar service. Once
            // picture is filled, later walks skip the record.
            record.picture = defaultAvatarArt(record.imageUrl, record.userID);
            known.emplace_back(record.userID, record.picture);
            continue;
        }
        // Set before the call, so an answer given during the call can still clear it.
        record.requested = true;
        // Copies, because the record may have moved or gone when the answer arrives; the callback
        // finds it again by id.
        const std::string userID = record.userID, reference = record.imageUrl;
        avatars->request(reference, userID, [userID, reference](const std::string& art, bool) {
            ProfilePicData* r = findPicture(userID);
            // The record may have gone (another account) or changed its avatar meanwhile.
            if (!r || r->imageUrl != reference) return;
            r->requested = false;
            r->picture = art;
            pictureKnown(userID, art);
        });
    }
    for (const auto& [userID, art] : known) pictureKnown(userID, art);
}

// Ends all five subscriptions, including the one that led here, so this object does not serve the
// next login. profilePicsList is kept, and pictures already found can be used again after a new
// sign-in.
void NetworkFriendsManager::Logout() {
    onLogin_ = {};
    onMap_ = {};
    onMenu_ = {};
    onLogout_ = {};
    onBoard_ = {};
    Friends.clear();
    profilePic.clear();  // the next account's picture comes with its login
    friendsManager->Logout();
}

}  // namespace wb::online
