#pragma once
// The desktop's social sign-in popup: it stands in for the Facebook (or Google) login dialog and asks for
// a development account's name and password. Typing goes to the field that types (the name at first; a
// click, Tab or the focus ring moves it), Return in the name goes on to the password, Return in the
// password or "Sign in" answers, Escape or "Cancel" cancels. The password is shown as dots and never
// logged; the popup forgets both once it has answered.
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
class UiTextField;
}  // namespace wb

namespace wb::online {

class DevSignInPopup : public Component {
public:
    std::function<void(std::optional<DevCredentials>)> answer;
    Ref<UiTextField> nameField, passwordField;

    // Answers with both fields; with one empty, that field types instead.
    void submit();
    void cancel();

    void update() override;

private:
    void finish(std::optional<DevCredentials> creds);
    bool answered_ = false;
};

// A prompt that opens the popup (the provider's name is in its title).
CredentialsPrompt desktopCredentialsPrompt(Engine& engine);

}  // namespace wb::online
