#pragma once
// The desktop's social sign-in popup: it stands in for the Facebook (or Google) login dialog and asks for
// a development account's name and password. Typing goes to the focused field (a click on a field, or
// Tab, moves the focus), Return or "Sign in" answers, Escape or "Cancel" cancels. The password is shown
// as dots and never logged; the popup forgets both once it has answered.
//
// The popup is the object "SignInPopup" on the alert canvas. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/online/dev_identity_client.h"

namespace wb {
class Engine;
class UiText;
}  // namespace wb

namespace wb::online {

class DevSignInPopup : public Component {
public:
    std::function<void(std::optional<DevCredentials>)> answer;
    Ref<UiText> nameText, passwordText;
    int focus = 0;  // 0 the name, 1 the password

    void type(const std::string& text);  // as typed into the focused field
    void erase();                        // one character before the end of the focused field
    void submit();
    void cancel();
    const std::string& name() const { return name_; }

    void update() override;

private:
    void refresh();
    void finish(std::optional<DevCredentials> creds);
    std::string name_, password_;
    bool answered_ = false;
};

// A prompt that opens the popup (the provider's name is in its title).
CredentialsPrompt desktopCredentialsPrompt(Engine& engine);

}  // namespace wb::online
