#pragma once
// PlayerAvatar: the signed-in player's own picture in the map's top strip, beside the lives. Hidden until the
// picture is known (NetworkFriendsManager::profilePic: a downloaded picture or the default avatar), shown
// on OnPlayerPictureLoaded; hidden again while signed out (a logout makes a new hub and clears it).
//
// Main thread only.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/ui.h"

namespace wb {
class Engine;
}

namespace wb::online {

class PlayerAvatar : public Component {
public:
    Ref<UiImage> image;
    Ref<UiImage> ring;  // shown with the picture

    void ShowPicture();
    void onEnable() override;
    void onDisable() override;

private:
    void hide();
    Subscription loaded_;
};

// On the map: adds "PlayerAvatar" to the top strip when it has none yet.
void attachPlayerAvatar(Engine& engine);

}  // namespace wb::online
