/*
 * Takes the typed display name, sends it through NetworkManager and, depending on the answer,
 * closes the entry panel or shows the refusal, with waiting_ blocking a second send meanwhile.
 */
#include "game/online/name_entry.h"

#include "engine/object.h"
#include "engine/ui.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_login.h"

namespace wb::online {

namespace {

// Drops spaces only, not tabs: "  Ann Lee " becomes "Ann Lee". Text made of spaces alone gives an
// empty string.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

void PlayFabUpdateUserName::UpdateDisplayName() {
    if (waiting_ || !userDisplayName) return;
    const std::string name = trimmed(userDisplayName->value());
    if (name.empty()) return;
    if (!NetworkManager::THIS || !NetworkManager::IsConnectedToInternet()) {
        NetworkManager::ShowNetworkConnectionErrorPopup();
        return;
    }
    waiting_ = true;
    showMessageLine(message.get(), "");
    showBusy();
    Ref<PlayFabUpdateUserName> self(*this);
    NetworkManager::THIS->UpdateName(name, [self, name](const PlayFabError* refused) {
        // Comes before the check of self, so the busy display goes away even if this component was
        // destroyed while the request ran.
        hideBusy();
        if (!self) return;
        self->waiting_ = false;
        if (refused) {
            showMessageLine(self->message.get(), refusalText(*refused));
            return;
        }
        if (FacebookManager::THIS) FacebookManager::THIS->UserName = name;
        if (self->displayInputNamePanel) self->displayInputNamePanel->setActive(false);
    });
}

}  // namespace wb::online
