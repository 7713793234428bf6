#pragma once
// FacebookManager: the sign-in coordinator. It runs the start-up sequence (silent sign-in on a fresh
// install, the remembered Facebook or Google sign-in otherwise), drives the two social clients (on the
// desktop the development identity clients, dev_identity_client.h), reacts to the sign-in service's
// outcomes, keeps the account's display name and avatar up to date, and shows the account-conflict dialog
// when a social identity already belongs to another account.
//
//   start-up     first frame: Google sign-in asked, busy overlay, Authenticate(Silent) unless the stored
//                kind is Facebook or Google (a remembered e-mail sign-in goes on with its custom id); Facebook initialised: its kept login signs in, a stored
//                Facebook kind without one turns Silent and offers the Facebook login
//   login        the overlay goes, the id is stored (another account in the same run wipes the device's
//                progress), the login event is raised, a new id on this device downloads its progress
//   sign-out     the hub goes and the map is loaded again; the new hub signs in again (a Facebook
//                player with the device, the stored kind unchanged), so a Facebook login can link at once
//   conflict     "Link Account" moves the identity to this account (it keeps its progress);
//                "Switch Account" signs in to the account that owns it (its progress is downloaded)
//   share        the win menu's share button posts the level's score to the Facebook feed; logged out,
//                the Facebook login opens first and the share follows the next login, once
//
// One live instance (THIS), kept across scene loads; a second one destroys its own object at once.
// Main thread only. Tokens are never logged.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/online/auth_types.h"
#include "game/online/dev_identity_client.h"
#include "game/online/playfab_auth_service.h"

namespace wb {
class Engine;
}

namespace wb::online {

class DevIdentityClient;

class FacebookManager : public Component {
public:
    static Ref<FacebookManager> THIS;
    // The two social clients, set by the online set-up before the coordinator is made; null: none.
    static DevIdentityClient* facebook;
    static DevIdentityClient* google;
    // The avatar of the player's own picture record, as left by the last login.
    static std::string CurrProfileAvatarUrl;
    // The picture address a shared score carries (set by the online set-up).
    static std::string shareImageUrl;

    bool LoginEnable = false;  // start a Facebook login on the next frame
    Ref<Object> facebookButton;  // shown again on logout
    std::string lastResponse;
    std::string status = "Ready";
    std::string UserName;  // the display name known to the backend
    nlohmann::json InfoRequestParams = PlayFabAuthService::defaultInfoRequestParams();
    bool loginOnce = false;  // a Facebook login dialog is open

    void Authenticate(Authtypes type);
    void TryGoogleLogin();
    void TryFacebookLogin();
    void TryLinkFacebookLogin();
    void LinkAccount(AuthLinktypes type);  // starts the routine that links once signed in
    void CallFBLogin();
    void CallFBLogout();
    void HandleResult(const SocialLoginResult* result);
    void OnLoginSuccess(const LoginResult& result);
    void OnPlayFabError(const PlayFabError& error);
    void OnPlayFabErrorAccountLink(const PlayFabError& error, AuthLinktypes linkType);
    void GetUserName();
    // Shares the score of the level being played to the feed: link the game settings' sharing path,
    // link name and description "Wumbleton", caption "I just scored N points! Try to beat me!". Logged
    // out of Facebook: opens the login and shares that score after the next login event (one share; a
    // login that fails or is cancelled drops it). The player is told whether the post went out.
    void Share();
    // The e-mail sign-in is remembered on this device (it signs in again at start with its custom id).
    static bool rememberedEmailSignIn();

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    // Builds the object "FacebookManager" with this component.
    static FacebookManager& build(Engine& engine);

private:
    void onFacebookInitialized();
    void onGoogleSignIn(bool success);
    Routine linkWhenSignedIn(AuthLinktypes type);
    void postScore(int level, int score);
    Routine signInAfterLogout();
    Subscription loginSuccess_, playFabError_, accountLink_;
    Subscription shareAfterLogin_;  // a share waiting for the Facebook login
};

// The conflict dialog's messages.
std::string accountConflictMessage(AuthLinktypes type);

}  // namespace wb::online
