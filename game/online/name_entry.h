#pragma once
// PlayFabUpdateUserName: the display-name entry. UpdateDisplayName() sends the typed name (spaces at its
// ends dropped; an empty entry does nothing). The panel closes and "DisplayNameSaved" is stored only once
// the server has taken the name; a refusal ("Name not available" when another player has it) is shown
// under the entry and the panel stays open for another try.
//
// Main thread only.
#include "engine/component.h"
#include "engine/ref.h"

namespace wb {
class UiText;
class UiTextField;
}  // namespace wb

namespace wb::online {

class PlayFabUpdateUserName : public Component {
public:
    PlayFabUpdateUserName() = default;
    PlayFabUpdateUserName(const PlayFabUpdateUserName& o)
        : Component(o),
          userDisplayName(o.userDisplayName),
          displayInputNamePanel(o.displayInputNamePanel),
          message(o.message) {}

    Ref<UiTextField> userDisplayName;
    Ref<Object> displayInputNamePanel;
    Ref<UiText> message;

    void UpdateDisplayName();
    bool waiting() const { return waiting_; }

private:
    bool waiting_ = false;
};

}  // namespace wb::online
