/*
 * Switches an element on or off to match the Facebook login state, read afresh at enabling and at
 * each login or logout event.
 */
#include "game/online/fb_button.h"

#include "engine/object.h"
#include "game/online/dev_identity_client.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_manager.h"

namespace wb::online {

bool FBButton::facebookLoggedIn() {
    return FacebookManager::facebook && FacebookManager::facebook->IsLoggedIn();
}

void FBButton::refresh() {
    Object& target = button ? *button : object();
    target.setActive(facebookLoggedIn() == showIfLogged);
}

void FBButton::onEnable() {
    // Events tell only of later changes, so the present state is applied first.
    refresh();
    login_ = NetworkManager::OnLoginEvent.subscribe([this] { refresh(); });
    logout_ = NetworkManager::OnLogoutEvent.subscribe([this] { refresh(); });
}

void FBButton::onDisable() {
    login_.reset();
    logout_.reset();
}

}  // namespace wb::online
