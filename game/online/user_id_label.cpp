#include "game/online/user_id_label.h"

#include "engine/language.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "game/online/network_manager.h"

namespace wb::online {

std::string userIdText(const std::string& id) {
    return tr("USER ID : {}", id);

}

void UserID::onEnable() {
    startRoutine(showWhenKnown());
}

Routine UserID::showWhenKnown() {
    co_await until([] { return !NetworkManager::UserID().empty(); });
    if (auto* text = object().getComponent<UiText>()) text->setText(userIdText(NetworkManager::UserID()));
}

}  // namespace wb::online
