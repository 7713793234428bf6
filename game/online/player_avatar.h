#pragma once
// PlayerAvatar: the signed-in player's own picture on the map, under the top strip's settings button (it
// lets taps through to the map). Hidden until the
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
    Ref<UiImage> ring;  // the white frame, shown with the picture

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
