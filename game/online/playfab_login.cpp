#include "game/online/playfab_login.h"

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/ui.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/dev_identity_client.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_auth_service.h"

namespace wb::online {

namespace {

// Overwrites a secret before it goes.
void forget(std::string& secret) {
    // Writing through volatile keeps the compiler from dropping the zeros as dead stores; clear
    // alone need not touch the characters.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = '\0';
    secret.clear();
}

}  // namespace

std::string refusalText(const PlayFabError& error) {
    if (error.ErrorCode == errc::ConnectionError) return tr("No answer from the server. Please try again later.");
    if (error.ErrorCode == errc::JsonParseError)
        return tr("The server's answer could not be read. Please try again later.");
    // A field the server refused says best what is wrong ("The field Password must be between ...").
    std::string details;
    for (const auto& [field, messages] : error.ErrorDetails) {
        for (const std::string& m : messages) details += (details.empty() ? "" : " ") + m;
    }
    if (!details.empty()) return details;
    return error.ErrorMessage.empty() ? error.Error : error.ErrorMessage;
}

// The handlers capture this, so the subscriptions are kept in members and onDestroy resets them
// before anything else.
void PlayFabLogin::awake() {
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    display_ = service.OnDisplayAuthentication.subscribe([this] { OnDisplayAuthentication(); });
    success_ = service.OnLoginSuccess.subscribe([this](const LoginResult& r) { OnLoginSuccess(r); });
    error_ = service.OnPlayFabError.subscribe([this](const PlayFabError& e) { OnPlayFabError(e); });
}

void PlayFabLogin::onDestroy() {
    display_.reset();
    success_.reset();
    error_.reset();
    showPanel(false);
    if (displayInputNamePanel) displayInputNamePanel->setActive(false);
    // With the subscriptions gone, no handler will end the wait, so a password this form handed
    // over is wiped here.
    if (waiting_) forget(PlayFabAuthService::Instance().Password);
}

void PlayFabLogin::showPanel(bool on) {
    if (Panel) Panel->setActive(on);
}

void showMessageLine(UiText* line, const std::string& text) {
    if (!line) return;
    line->setText(text);
    line->object().setActive(!text.empty());
}

void PlayFabLogin::Show() {
    showMessageLine(message.get(), "");
    showPanel(true);
}

// The panel opens both when Facebook is not initialised and when it has no logged-in user. With a
// logged-in user the panel is left as it is.
void PlayFabLogin::OnDisplayAuthentication() {
    hideBusy();
    logInfo("OnDisplayAuthentication");
    DevIdentityClient* fb = FacebookManager::facebook;
    if (!fb || !fb->IsInitialized()) {
        logInfo("FB Not Init");
        showPanel(true);
        return;
    }
    logInfo("OnDisplayAuthentication FB IsInitialized");
    if (!fb->CurrentAccessToken() || !fb->IsLoggedIn()) {
        showPanel(true);
    } else {
        logInfo("OnDisplayAuthentication: Facebook is initialised and logged in");
    }
}

void PlayFabLogin::OnLoginSuccess(const LoginResult& result) {
    hideBusy();
    logInfo(str("Logged In as: ", result.PlayFabId));
    showPanel(false);
    // Kept in a local because waiting_ is cleared before the last test needs it.
    const bool fromForm = waiting_;
    if (waiting_) {
        waiting_ = false;
        forget(PlayFabAuthService::Instance().Password);
        if (email) email->clear();
        showMessageLine(message.get(), "");
    }
    // A guest or Google player keeps seeing the offer; one who has just signed in here has chosen.
    if (!fromForm && PlayFabAuthService::Instance().AuthType() != Authtypes::Facebook) showPanel(true);
}

void PlayFabLogin::OnPlayFabError(const PlayFabError& error) {
    hideBusy();
    logInfo(str("OnPlayFaberror: ", error.ErrorMessage));
    // An error from a login that this form did not start is only logged; the password and the
    // stored kind stay untouched.
    if (!waiting_) return;
    waiting_ = false;
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    forget(service.Password);
    // The attempt leaves the sign-in as it was: the next start signs in as before.
    service.SetAuthType(previousKind_);
    showMessageLine(message.get(), refusalText(error));
}

void PlayFabLogin::OnLoginWithFacebookClicked() {
    showBusy();
    if (FacebookManager::THIS) FacebookManager::THIS->CallFBLogin();
}

void PlayFabLogin::OnLoginWithGoogleClicked() {}

void PlayFabLogin::OnPlayAsGuestClicked() {
    showPanel(false);
    // Without a FacebookManager the player counts as unnamed. The name entry opens only for the
    // Silent kind, so a player signed in any other way is not asked.
    const bool unnamed = !FacebookManager::THIS || FacebookManager::THIS->UserName.empty();
    if (PlayFabAuthService::Instance().AuthType() == Authtypes::Silent && unnamed && displayInputNamePanel)
        displayInputNamePanel->setActive(true);
}

void PlayFabLogin::OnSignInWithEmailClicked() {
    sendEmail(Authtypes::EmailAndPassword);
}

void PlayFabLogin::OnRegisterClicked() {
    sendEmail(Authtypes::RegisterPlayFabAccount);
}

void PlayFabLogin::sendEmail(Authtypes kind) {
    if (waiting_) return;
    const std::string address = email ? email->value() : std::string();
    if (address.empty() || !password || password->value().empty()) {
        showMessageLine(message.get(), tr("Please enter your e-mail address and a password."));

        return;
    }
    if (!NetworkManager::IsConnectedToInternet() || !FacebookManager::THIS) {
        NetworkManager::ShowNetworkConnectionErrorPopup();
        return;
    }
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    previousKind_ = service.AuthType();
    service.Email = address;
    service.Username.clear();  // registration names the account by its player id
    forget(service.Password);
    service.Password = password->value();
    password->clear();
    // A new sign-in: the one remembered before (if any) is for whichever account it was.
    service.ClearRememberMe();
    service.SetRememberMe(rememberMe && rememberMe->isOn());
    showMessageLine(message.get(), "");
    waiting_ = true;
    FacebookManager::THIS->Authenticate(kind);
}

}  // namespace wb::online
