#include "game/online/facebook_manager.h"

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/alert_dialog.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/network_manager.h"
#include "game/online/online_hooks.h"
#include "game/progress/profile_keys.h"
#include "game/ui/menu_hooks.h"
#include "game/ui/menu_manager.h"

namespace wb::online {

Ref<FacebookManager> FacebookManager::THIS;
DevIdentityClient* FacebookManager::facebook = nullptr;
DevIdentityClient* FacebookManager::google = nullptr;
std::string FacebookManager::CurrProfileAvatarUrl;
std::string FacebookManager::shareImageUrl;

std::string accountConflictMessage(AuthLinktypes type) {
    const char* who = type == AuthLinktypes::Google ? "Google" : "Facebook";
    // TRANSLATORS: {} is Google or Facebook.
    return tr("The {} Account You using is already used in some other device and linking account will loose progress, to "
              "retain the previous progress select switch account", who);
}

FacebookManager& FacebookManager::build(Engine& engine) {
    return engine.createObject("FacebookManager").addComponent<FacebookManager>();
}

void FacebookManager::awake() {
    // A second instance leaves before it takes THIS or subscribes, so each sign-in outcome is
    // handled by one coordinator only.
    if (THIS && THIS.get() != this) {
        wb::destroy(object());
        return;
    }
    THIS = this;
    object().dontDestroyOnLoad();
    Ref<FacebookManager> self = this;
    if (facebook) {
        logInfo("init facebook");
        facebook->Init([self] {
            if (self) self->onFacebookInitialized();
        });
    }
    // No callback is needed here: start asks for the Google state through whenInitialized in
    // TryGoogleLogin.
    if (google) google->Init(nullptr);
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    service.InfoRequestParams = InfoRequestParams;
    // Both functions read the static pointer at each call, so a missing client simply counts as
    // not initialised and not logged in.
    service.platform.facebookInitialized = [] { return facebook && facebook->IsInitialized(); };
    service.platform.facebookLoggedIn = [] { return facebook && facebook->IsLoggedIn(); };
    // These handlers use plain this without a Ref test, so the subscriptions are kept as members
    // and must not outlive the component.
    loginSuccess_ = service.OnLoginSuccess.subscribe([this](const LoginResult& r) { OnLoginSuccess(r); });
    playFabError_ = service.OnPlayFabError.subscribe([this](const PlayFabError& e) { OnPlayFabError(e); });
    accountLink_ = service.OnPlayFabErrorAccountLink.subscribe(
        [this](const PlayFabError& e, AuthLinktypes t) { OnPlayFabErrorAccountLink(e, t); });
}

void FacebookManager::onDestroy() {
    // A duplicate being destroyed must leave the live instance's registration in place, hence the
    // comparison.
    if (THIS.get() == this) THIS = nullptr;
}

void FacebookManager::start() {
    if (THIS.get() != this) return;
    // Without a Google client this call hides the busy overlay before it returns, so showBusy has
    // to come after it.
    TryGoogleLogin();
    showBusy();
    const Authtypes stored = PlayFabAuthService::Instance().AuthType();
    logInfo(str("playfab init ", authTypeName(stored)));
    if (stored == Authtypes::EmailAndPassword && rememberedEmailSignIn()) {
        // A remembered e-mail sign-in goes on with its own account, not the device's guest account.
        Authenticate(Authtypes::EmailAndPassword);
    } else if (stored != Authtypes::Facebook && stored != Authtypes::Google) {
        // A stored e-mail kind that is not remembered also ends up here. Facebook and Google are
        // left out because onFacebookInitialized and onGoogleSignIn carry those on once their
        // clients answer.
        Authenticate(Authtypes::Silent);
    }
}

bool FacebookManager::rememberedEmailSignIn() {
    const PlayFabAuthService& service = PlayFabAuthService::Instance();
    // The flag alone is not enough: with an empty id, start falls back to the silent sign-in.
    return service.RememberMe() && !service.RememberMeId().empty();
}

void FacebookManager::update() {
    if (LoginEnable) {
        // Cleared before the call, so one request starts one login and not one per frame.
        LoginEnable = false;
        CallFBLogin();
    }
}

void FacebookManager::onFacebookInitialized() {
    const bool loggedIn = facebook && facebook->IsLoggedIn();
    logInfo(str("FB.Init completed: Is user logged in? ", loggedIn ? "True" : "False"));
    if (loggedIn) {
        // A kept Facebook login signs in whatever kind is stored, even Silent.
        TryFacebookLogin();
    } else if (PlayFabAuthService::Instance().AuthType() == Authtypes::Facebook) {
        // The silent sign-in is started before the Facebook login opens, because that login ends
        // in a link, and linkWhenSignedIn holds the link until an account is signed in.
        PlayFabAuthService::Instance().SetAuthType(Authtypes::Silent);
        Authenticate(Authtypes::Silent);
        CallFBLogin();
    }
}

void FacebookManager::TryGoogleLogin() {
    if (!google) {
        // A missing client takes the same path as a failed sign-in, which also takes the overlay
        // down.
        onGoogleSignIn(false);
        return;
    }
    Ref<FacebookManager> self = this;
    google->whenInitialized([self] {
        if (self) self->onGoogleSignIn(google && google->IsLoggedIn());
    });
}

void FacebookManager::onGoogleSignIn(bool success) {
    if (!success) {
        hideBusy();
        // No Google account on this machine is the usual case, not a fault.
        logInfo(google ? "playfab LoginWithGoogleAccount: not signed in to Google"
                       : "playfab LoginWithGoogleAccount: no Google sign-in on this machine");
        return;
    }
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    const Authtypes stored = service.AuthType();
    if (stored == Authtypes::Google) {
        showBusy();
        service.AuthTicket = google->CurrentAccessToken()->TokenString;
        Authenticate(Authtypes::Google);
    } else if (stored == Authtypes::Silent) {
        showBusy();
        service.AuthTicket = google->CurrentAccessToken()->TokenString;
        LinkAccount(AuthLinktypes::Google);
    }
}

void FacebookManager::Authenticate(Authtypes type) {
    if (NetworkManager::IsConnectedToInternet()) {
        showBusy();
        PlayFabAuthService::Instance().Authenticate(type);
    } else {
        // No server: the player chose to play offline (--offline), so nothing is wrong and nothing is shown.
        // A sign-in the player asks for says so itself (the sign-in screen, the name entry).
        hideBusy();
        logInfo("online: playing offline; not signing in");
    }
}

void FacebookManager::TryFacebookLogin() {
    // Without a token there is nothing to sign in with, and the call does nothing.
    if (!facebook || !facebook->CurrentAccessToken()) return;
    PlayFabAuthService::Instance().AuthTicket = facebook->CurrentAccessToken()->TokenString;
    showBusy();
    Authenticate(Authtypes::Facebook);
}

void FacebookManager::CallFBLogin() {
    // Keeps a second login from opening over the first. Only HandleResult clears the flag, so each
    // way a login can end has to reach it.
    if (loginOnce) return;
    loginOnce = true;
    logInfo("login");
    if (!facebook) {
        // Going through HandleResult even without a client resets loginOnce and drops a share that
        // was waiting for this login.
        HandleResult(nullptr);
        return;
    }
    Ref<FacebookManager> self = this;
    facebook->LogIn([self](const SocialLoginResult& r) {
        if (self) self->HandleResult(&r);
    });
}

void FacebookManager::HandleResult(const SocialLoginResult* result) {
    loginOnce = false;
    const bool success = result && result->Error.empty() && !result->Cancelled && !result->RawResult.empty();
    // A share waits for this login only; it is not made on some later one.
    if (!success) shareAfterLogin_ = {};
    if (!result) {
        lastResponse = "Null Response\n";
        logInfo(lastResponse);
        return;
    }
    if (!result->Error.empty()) {
        status = N_("Error - Check log for details");
        lastResponse = "Error Response:\n" + result->Error;
    } else if (result->Cancelled) {
        // The player closed the login: nothing went wrong, so no error card.
        status = N_("Cancelled - Check log for details");
        lastResponse = "Cancelled Response:\n" + result->RawResult;
        logInfo(lastResponse);
        hideBusy();
        return;
    } else if (!result->RawResult.empty()) {
        status = N_("Success - Check log for details");
        lastResponse = "Success Response:\n" + result->RawResult;
        TryLinkFacebookLogin();
        return;
    } else {
        lastResponse = "Empty Response\n";
    }
    logInfo(lastResponse);
    hideBusy();
    // The player asked for this sign-in: the alert says why it failed, in the server's words.
    std::string why = tr("The sign-in did not succeed.");
    if (!result->Error.empty()) why = tr("The sign-in did not succeed: {}", escaped(result->Error.substr(0, 200)));
    showAlert(object().engine(), tr("Error"), why, {tr("OK")});
}

// Unlike TryFacebookLogin, this ties the Facebook identity to the current account and does not
// sign in as the account that owns it.
void FacebookManager::TryLinkFacebookLogin() {
    if (!facebook || !facebook->CurrentAccessToken()) return;
    PlayFabAuthService::Instance().AuthTicket = facebook->CurrentAccessToken()->TokenString;
    showBusy();
    LinkAccount(AuthLinktypes::Facebook);
}

void FacebookManager::LinkAccount(AuthLinktypes type) { startRoutine(linkWhenSignedIn(type)); }

Routine FacebookManager::linkWhenSignedIn(AuthLinktypes type) {
    logInfo(str("playfab LinkAccount ", linkTypeName(type)));
    // A link needs a signed-in account to attach to. There is no time limit: if no sign-in
    // succeeds, the routine goes on waiting.
    co_await until([] { return NetworkManager::THIS && NetworkManager::THIS->isLoggedIn; });
    logInfo(str("playfab LinkAccount ", linkTypeName(type), " signed in"));
    // The false asks for a link without force, so an identity owned by another account comes back
    // as an error and opens the conflict dialog, where the player decides.
    PlayFabAuthService::Instance().LinkAccount(type, false);
}

void FacebookManager::OnLoginSuccess(const LoginResult& result) {
    hideBusy();
    PlayFabAuthService& service = PlayFabAuthService::Instance();
    const Authtypes type = service.AuthType();
    logInfo(str("playfab OnLoginSuccess ", authTypeName(type), " ", result.PlayFabId));
    SettingsStore& store = object().engine().settings();
    // Read before SetUserID, so the comparison below sees the id of the earlier sign-in. With
    // nothing stored it is "", which differs from any real id and leads to a full download;
    // signing in again with the same id skips it.
    const std::string previous = store.getString(keys::UserID, "");
    NetworkManager::SetUserID(result.PlayFabId);
    // The friends and picture lists are cleared here once friends are shown on the map.
    const bool fullDownload = previous != result.PlayFabId;
    // The user id is already set at this point, so whatever acts on the login, such as a waiting
    // link or share, finds the new account in place.
    if (NetworkManager::THIS) NetworkManager::THIS->SetIsLoggedIn(true);
    service.SetAuthType(type);
    if (fullDownload && NetworkManager::THIS) NetworkManager::THIS->FetchAllData();

    std::string displayName = result.DisplayName;
    std::string avatar = result.AvatarUrl;
    UserName = displayName;
    if (type == Authtypes::Silent) {
        if (avatar.empty() && onlineHooks().randomDefaultAvatar) {
            std::string pick = onlineHooks().randomDefaultAvatar();
            // An empty pick leaves the avatar empty and sends nothing to the backend.
            if (!pick.empty()) {
                avatar = pick;
                service.UpdateAvatarUrl(avatar);
            }
        }
    } else if (type == Authtypes::Google && google) {
        const bool replaceAvatar = avatar.empty() || avatar.find("gs://") != std::string::npos;
        Ref<FacebookManager> self = this;
        // The answer may come after this method has returned, so the name and the replace decision
        // are captured by value, and the callback writes UserName and CurrProfileAvatarUrl itself.
        google->GetMe([self, replaceAvatar, displayName, avatar](const std::optional<nlohmann::json>& me) {
            if (!self || !me) return;
            PlayFabAuthService& s = PlayFabAuthService::Instance();
            const std::string googleName = jsonString(*me, "name");
            // The Google name wins over a differing backend name, but an empty one is not sent.
            if (displayName.empty() || displayName != googleName) {
                self->UserName = googleName;
                if (!googleName.empty()) s.UpdateName(googleName);
            }
            if (replaceAvatar) {
                const std::string image = jsonString(*me, "image_url");
                if (!image.empty()) {
                    CurrProfileAvatarUrl = image;
                    s.UpdateAvatarUrl(image);
                }
            }
        });
    } else if (type == Authtypes::Facebook) {
        if (!avatar.empty() && avatar.find("fb://") != std::string::npos) {
            GetUserName();
        } else if (facebook && facebook->CurrentAccessToken()) {
            avatar = "fb://" + facebook->CurrentAccessToken()->UserId;
            GetUserName();
            service.UpdateAvatarUrl(avatar);
        }
    }
    CurrProfileAvatarUrl = avatar;
    if (onlineHooks().reportLogin) onlineHooks().reportLogin(std::string(authTypeName(type)));
    store.save();
}

void FacebookManager::GetUserName() {
    if (!facebook) return;
    Ref<FacebookManager> self = this;
    facebook->GetMe([self](const std::optional<nlohmann::json>& me) {
        if (!self || !me) return;
        const std::string first = jsonString(*me, "first_name");
        // The kind is checked again when the answer arrives, since the player may have changed
        // accounts meanwhile. An unchanged name causes no backend call.
        if (PlayFabAuthService::Instance().AuthType() == Authtypes::Facebook && first != self->UserName) {
            self->UserName = first;
            PlayFabAuthService::Instance().UpdateName(first);
        }
    });
}

void FacebookManager::OnPlayFabError(const PlayFabError& error) {
    hideBusy();
    shareAfterLogin_ = {};  // the login a share waited for failed
    logWarning(str("playfab OnPlayFaberror ", error.Error, " and ", error.ErrorMessage));
}

void FacebookManager::OnPlayFabErrorAccountLink(const PlayFabError& error, AuthLinktypes linkType) {
    logWarning(str("playfab OnPlayFaberrorAccountLink ", error.Error, " and ", error.ErrorMessage));
    if (error.ErrorCode != errc::AccountAlreadyLinked && error.ErrorCode != errc::LinkedAccountAlreadyClaimed) {
        hideBusy();
        shareAfterLogin_ = {};
        return;
    }
    Ref<FacebookManager> self = this;
    showAlert(object().engine(), tr("Login Error"), accountConflictMessage(linkType), {tr("Link Account"), tr("Switch Account")},
              [self, linkType](int button) {
                  if (!self) return;
                  if (button == 0) {
                      logInfo("playfab AccountLink force link");
                      PlayFabAuthService::Instance().LinkAccount(linkType, true);
                  } else {
                      logInfo("playfab switch account");
                      self->Authenticate(linkType == AuthLinktypes::Google ? Authtypes::Google : Authtypes::Facebook);
                  }
              });
}

void FacebookManager::CallFBLogout() {
    if (facebook) facebook->LogOut();
    if (facebookButton) facebookButton->setActive(true);
    if (NetworkManager::THIS) {
        // The flag is cleared while the hub still exists; its object is destroyed only afterwards.
        NetworkManager::THIS->SetIsLoggedIn(false);
        wb::destroy(NetworkManager::THIS->object());
    }
    CurrProfileAvatarUrl.clear();
    Engine& e = object().engine();
    e.loadScene(e.hasScene("map") ? std::string("map") : e.activeSceneName());
    // The routine can run on past the scene load because awake marked this object to be kept
    // across loads.
    startRoutine(signInAfterLogout());
}

// Signed out, the game would stay so until the next start, and a Facebook login would wait for a sign-in
// to link to. The new hub signs in again: a remembered e-mail or Google sign-in as itself, anything else
// with the device (as a guest), without opening the Facebook login the player has just left.
Routine FacebookManager::signInAfterLogout() {
    co_await until([] { return NetworkManager::THIS && NetworkManager::dataManager; });
    // Something else may have signed in while the routine waited for the new hub; a second sign-in
    // is then not started.
    if (NetworkManager::THIS->isLoggedIn) co_return;
    const Authtypes stored = PlayFabAuthService::Instance().AuthType();
    logInfo(str("playfab signed out; signing in again ", authTypeName(stored)));
    if (stored == Authtypes::Google) {
        TryGoogleLogin();
    } else if (stored == Authtypes::EmailAndPassword && rememberedEmailSignIn()) {
        Authenticate(Authtypes::EmailAndPassword);
    } else if (NetworkManager::IsConnectedToInternet()) {
        // The device's account, leaving the stored kind as the sign-out left it for the next start.
        showBusy();
        // The connection is tested directly and not through Authenticate, so being offline after a
        // logout brings up no popup.
        PlayFabAuthService::Instance().SilentlyAuthenticate();
    }
}

void FacebookManager::Share() {
    HudValues values = HudValues::fromLevel();
    // The hook runs after the level's own values are read and can replace them, so level and score
    // are taken from the result.
    if (MenuManager::Hooks.hudValues) MenuManager::Hooks.hudValues(values);
    const int level = values.level, score = values.score;
    if (!facebook || !facebook->IsLoggedIn()) {
        // The login opens in the next update. Asking to share again before it ends replaces the
        // waiting share with the newer score.
        LoginEnable = true;
        logInfo("not logged, logging");
        // The score the player chose to share, even when the login ends after the menu has closed.
        shareAfterLogin_ = NetworkManager::OnLoginEvent.subscribe([this, level, score] {
            shareAfterLogin_ = {};
            // The first login event uses up the share. If that login leaves Facebook logged out,
            // nothing is posted.
            if (facebook && facebook->IsLoggedIn()) postScore(level, score);
        });
        return;
    }
    postScore(level, score);
}

void FacebookManager::postScore(int level, int score) {
    FeedPost post;
    post.link = MenuManager::gameSettings().androidSharingPath;
    post.linkName = "Wumbleton";
    post.linkDescription = "Wumbleton";
    post.linkCaption = str("I just scored ", score, " points! Try to beat me!");
    post.picture = shareImageUrl;
    post.ref = str("level_", level);
    logInfo(str("share score ", score, " of level ", level));
    Ref<FacebookManager> self = this;
    facebook->FeedShare(post, [self](const std::string& error) {
        if (!self) return;
        if (error.empty()) {
            showAlert(self->object().engine(), tr("Shared"), tr("Your score is on your feed."), {tr("OK")});
        } else {
            logWarning(str("share failed: ", error));
            showAlert(self->object().engine(), tr("Not shared"), tr("The score could not be shared: {}", error), {tr("OK")});

        }
    });
}

}  // namespace wb::online
