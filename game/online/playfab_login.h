#pragma once
// PlayFabLogin: the sign-in screen. `Panel` offers the Facebook login, an e-mail sign-in or registration,
// and playing on as a guest; `displayInputNamePanel` is the display-name entry a guest without a name is
// offered after choosing to play as a guest.
//
//   shown       when the sign-in service asks for the player's choice (OnDisplayAuthentication) and
//               Facebook has no logged-in user; after every login, unless the stored kind is Facebook or
//               the login came from this screen's own e-mail form
//   e-mail      "Sign in" signs in to the account of the e-mail address (LoginWithEmailAddress);
//               "Register" adds the e-mail address and password to the account this device signs in to,
//               so another device can sign in to it; "Remember me" keeps the sign-in on this device
//   refused     the server's message is shown under the form, the password is emptied, the e-mail
//               stays; nothing else changes
//
// The password is read from its field only to send it, and the field is emptied once it is sent; it is
// never logged or stored. The component lives on the map's canvas, in an object of its own that stays
// active. Main thread only.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "game/online/auth_types.h"

namespace wb {
class UiText;
class UiTextField;
class UiToggle;
}  // namespace wb

namespace wb::online {

struct LoginResult;
struct PlayFabError;

class PlayFabLogin : public Component {
public:
    Ref<Object> Panel;
    Ref<Object> displayInputNamePanel;
    Ref<UiTextField> email;
    Ref<UiTextField> password;
    Ref<UiToggle> rememberMe;
    Ref<UiText> message;  // the server's refusal, or what the form lacks

    void OnDisplayAuthentication();
    void OnLoginSuccess(const LoginResult& result);
    void OnPlayFabError(const PlayFabError& error);
    void OnLoginWithFacebookClicked();
    void OnLoginWithGoogleClicked();
    void OnPlayAsGuestClicked();
    void OnSignInWithEmailClicked();
    void OnRegisterClicked();
    // Opens the screen (the settings' "Account" button).
    void Show();
    // An e-mail request is on its way.
    bool waiting() const { return waiting_; }

    void awake() override;
    void onDestroy() override;

private:
    void sendEmail(Authtypes kind);
    void showPanel(bool on);
    bool waiting_ = false;
    Authtypes previousKind_ = Authtypes::None;  // the stored kind before the e-mail request
    Subscription display_, success_, error_;
};

// What the player is told of a refused sign-in or name: the server's own message, or that there was no
// answer.
std::string refusalText(const PlayFabError& error);
// Shows `text` on a screen's message line; an empty text hides the line.
void showMessageLine(UiText* line, const std::string& text);

}  // namespace wb::online
