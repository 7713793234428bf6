/*
 * Shows the player's own picture in a frame on the top strip. The attach function builds the two
 * images hidden, and the component reveals them once the shared profile picture is set, either
 * straight away or when the picture event arrives.
 */
#include "game/online/player_avatar.h"

#include "engine/engine.h"
#include "game/online/network_friends_manager.h"
#include "game/online/network_manager.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {
constexpr float kSize = 104.f;
// From the strip's centre: under the settings button, over the map's right edge, where the path does not go.
constexpr Vec2 kPosition{460.f, -165.f};
}  // namespace

void PlayerAvatar::ShowPicture() {
    if (!image || NetworkFriendsManager::profilePic.empty()) return;
    image->setSprite(NetworkFriendsManager::profilePic);
    image->setVisible(true);
    if (ring) ring->setVisible(true);
}

void PlayerAvatar::hide() {
    if (image) image->setVisible(false);
    if (ring) ring->setVisible(false);
}

void PlayerAvatar::onEnable() {
    hide();
    loaded_ = NetworkManager::OnPlayerPictureLoaded.subscribe([this] { ShowPicture(); });
    // The event may have been raised before this subscription, so a picture that is already known
    // is shown here.
    if (!NetworkFriendsManager::profilePic.empty()) ShowPicture();
}

void PlayerAvatar::onDisable() {
    loaded_ = {};
    hide();
}

void attachPlayerAvatar(Engine& engine) {
    Object* strip = engine.find("TopStrip", true);
    if (!strip || strip->findChild("PlayerAvatar")) return;
    Object& holder =
        ui::element(*strip, "PlayerAvatar", {0.5f, 0.5f}, {0.5f, 0.5f}, kPosition, {kSize, kSize});
    auto& avatar = holder.addComponent<PlayerAvatar>();
    // The frame is 104 + 12 = 116 units wide, which leaves a border of 6 on each side of the
    // picture.
    avatar.ring = &ui::image(holder, "Frame", "@rect", {0.f, 0.f}, {kSize + 12.f, kSize + 12.f});
    avatar.ring->raycastTarget = false;
    avatar.image = &ui::image(holder, "Picture", "", {0.f, 0.f}, {kSize, kSize});
    avatar.image->raycastTarget = false;
    avatar.ring->setVisible(false);
    avatar.image->setVisible(false);
    avatar.ShowPicture();
}

}  // namespace wb::online
