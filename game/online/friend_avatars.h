#pragma once
// Friends on the level map: one avatar per friend who plays, beside the marker of the highest level that
// friend has reached, with the friend's name under it.
//
//   AvatarManager   on the map; on OnFriendsOnMapLoaded makes the missing avatars (list order of
//                   NetworkFriendsManager::Friends) and hands each its friend
//   FriendAvatar    one avatar: the friend's picture in a white frame (the friend's default avatar until the
//                   picture is known, and for good when it cannot be had), placed beside the marker of the
//                   friend's level; a level with no marker on the map leaves it where it was. A picture that
//                   arrives later (NetworkManager::OnPictureLoaded) replaces the default at once
//
// The player's own entry has no level of its own on this list and is never placed. Main thread only.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui.h"

namespace wb {
class Engine;
}

namespace wb::online {

struct FriendData;

class FriendAvatar : public Component {
public:
    Ref<UiImage> image;
    Ref<UiText> label;
    std::string userID;  // the friend's backend id
    int level = 0;       // the level it stands at, 0: not placed yet

    // Takes the friend's entry: its picture, name and place; `sharing` friends placed at the same level
    // before it fan it out (up to kAvatarFanMax steps), so that each face shows.
    void setFriendData(const FriendData& f, int sharing = 0);
    // Shows the friend's picture record's picture, or the friend's default avatar while it has none.
    void showPicture();
};

class AvatarManager : public Component {
public:
    std::vector<Ref<FriendAvatar>> avatars;

    void onEnable() override;
    void onDisable() override;
    // Makes or updates the avatars of every friend.
    void placeFriends();

private:
    Subscription loaded_, picture_;
};

// Reference pixels from the centre of a level's marker to the centre of a friend's avatar.
inline constexpr float kAvatarOffset = -80.f;
// Each further friend at one level: this much further left and up, at most kAvatarFanMax times.
inline constexpr Vec2 kAvatarFanStep{34.f, 14.f};
inline constexpr int kAvatarFanMax = 4;

// On the map: adds the AvatarManager to the level map's content and places the friends already known.
void attachFriendAvatars(Engine& engine);

}  // namespace wb::online
