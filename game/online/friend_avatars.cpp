/*
 * Places friends' avatars on the level map. attachFriendAvatars puts one AvatarManager on the
 * map's content; whenever friends are loaded it walks the shared friends list, reuses or builds an
 * avatar for each and passes it the friend's entry. Pictures come from the shared picture records,
 * looked up by user id, so one that arrives later can be shown without placing the friend again.
 */
#include "game/online/friend_avatars.h"

#include <algorithm>
#include <map>

#include "engine/engine.h"
#include "game/online/avatar_references.h"
#include "game/online/network_friends_manager.h"
#include "game/online/network_manager.h"
#include "game/ui/level_map.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr float kAvatarSize = 96.f;

FriendAvatar& buildAvatar(Object& parent, const std::string& userID) {
    Object& o = ui::element(parent, "FriendAvatar " + userID, {0.f, 0.f}, {0.5f, 0.5f}, {0.f, 0.f},
                            {kAvatarSize, kAvatarSize});
    auto& avatar = o.addComponent<FriendAvatar>();
    // A white frame around the picture keeps faces apart from the map under them.
    ui::image(o, "Frame", "@rect", {0.f, 0.f}, {kAvatarSize + 10.f, kAvatarSize + 10.f}).raycastTarget = false;
    avatar.image = &ui::image(o, "Picture", defaultAvatarArt("", userID), {0.f, 0.f}, {kAvatarSize, kAvatarSize});
    avatar.image->raycastTarget = false;  // the marker under it stays pressable
    avatar.label = &ui::label(o, "Name", "", {0.f, -kAvatarSize * 0.62f}, {180.f, 36.f}, 26.f);
    avatar.userID = userID;
    // Stays hidden until setFriendData finds a marker for it, so an unplaced avatar never shows at
    // the origin.
    o.setActive(false);
    return avatar;
}

}  // namespace

void FriendAvatar::setFriendData(const FriendData& f, int sharing) {
    if (label) label->setText(f.name);
    showPicture();
    LevelMap* map = LevelMap::Instance.get();
    // Name and picture are already updated by now; only the move and the activation are skipped.
    if (!map || f.level < 1 || f.level > map->levelCount()) return;  // no marker: stays where it was
    level = f.level;
    if (auto* rect = object().getComponent<RectTransform>()) {
        const Vec2 p = LevelMap::markerPosition(f.level);
        // With 2 friends already at the level, the avatar sits at x - 80 - 68 and y - 80 + 28 from
        // the marker. From the fifth avatar on the fan stays at 4 steps, so those overlap.
        const float fan = static_cast<float>(std::min(sharing, kAvatarFanMax));
        rect->setPosition({p.x + kAvatarOffset - fan * kAvatarFanStep.x, p.y + kAvatarOffset + fan * kAvatarFanStep.y});
    }
    object().setActive(true);
}

void FriendAvatar::showPicture() {
    // The shared picture record, not the friend entry's copy: the picture arrives there.
    const ProfilePicData* p = NetworkFriendsManager::findPicture(userID);
    if (!image) return;
    image->setSprite(p && !p->picture.empty() ? p->picture : defaultAvatarArt(p ? p->imageUrl : "", userID));
}

void AvatarManager::onEnable() {
    loaded_ = NetworkManager::OnFriendsOnMapLoaded.subscribe([this] { placeFriends(); });
    picture_ = NetworkManager::OnPictureLoaded.subscribe([this](const std::string& userID) {
        for (const Ref<FriendAvatar>& a : avatars) {
            if (a && a->userID == userID) a->showPicture();
        }
    });
    // Friends loaded before this component was enabled raise no further event, so they are placed
    // now.
    placeFriends();
}

void AvatarManager::onDisable() {
    loaded_ = {};
    picture_ = {};
}

void AvatarManager::placeFriends() {
    std::map<int, int> atLevel;  // friends placed at each level so far
    for (const FriendData& f : NetworkFriendsManager::Friends) {
        if (f.FacebookID.empty() || NetworkManager::IsYou(f.profilePicData.userID)) continue;
        FriendAvatar* avatar = nullptr;
        for (const Ref<FriendAvatar>& a : avatars) {
            if (a && a->userID == f.profilePicData.userID) avatar = a.get();
        }
        if (!avatar) {
            avatar = &buildAvatar(object(), f.profilePicData.userID);
            avatars.emplace_back(avatar);
        }
        // The count is read and then raised: the first friend at a level gets 0, the second 1.
        // Levels below 1 have no marker and are not counted.
        avatar->setFriendData(f, f.level > 0 ? atLevel[f.level]++ : 0);
    }
}

void attachFriendAvatars(Engine& engine) {
    LevelMap* map = LevelMap::Instance.get();
    if (!map || !map->content) return;
    Object& content = map->content->object();
    // The holder's name marks the map as done, so a repeated call adds no second manager.
    if (content.findChild("FriendAvatars")) return;
    Object& holder = ui::element(content, "FriendAvatars", {0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f});
    holder.addComponent<AvatarManager>();
    (void)engine;
}

}  // namespace wb::online
