#include "game/online/playfab_auth_service.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/device_id.h"
#include "game/progress/profile_keys.h"

namespace wb::online {

std::unique_ptr<PlayFabAuthService> PlayFabAuthService::instance_;
std::string PlayFabAuthService::PlayFabId;
std::string PlayFabAuthService::SessionTicket;
Event<> PlayFabAuthService::OnSessionLost;

// An answer with an empty id or ticket is refused as well. When either key is missing or not a
// string, the output is left untouched; when one is an empty string, it has already been
// overwritten, so use it only after a true result. A missing profile does not fail the login:
// hasProfile stays false and both profile texts stay empty.
bool LoginResult::read(const nlohmann::json& data, LoginResult& out) {
    if (!jsonHasString(data, "PlayFabId") || !jsonHasString(data, "SessionTicket")) return false;
    out = {};
    out.PlayFabId = jsonString(data, "PlayFabId");
    out.SessionTicket = jsonString(data, "SessionTicket");
    if (out.PlayFabId.empty() || out.SessionTicket.empty()) return false;
    auto created = data.find("NewlyCreated");
    out.NewlyCreated = created != data.end() && created->is_boolean() && created->get<bool>();
    auto payload = data.find("InfoResultPayload");
    if (payload != data.end() && payload->is_object()) {
        auto profile = payload->find("PlayerProfile");
        if (profile != payload->end() && profile->is_object()) {
            out.hasProfile = true;
            out.DisplayName = jsonString(*profile, "DisplayName");
            out.AvatarUrl = jsonString(*profile, "AvatarUrl");
        }
    }
    return true;
}

PlayFabAuthService& PlayFabAuthService::Instance() {
    if (!instance_) instance_.reset(new PlayFabAuthService());
    return *instance_;
}

void PlayFabAuthService::resetInstance() {
    if (instance_) *instance_->alive_ = false;
    instance_.reset();
    PlayFabId.clear();
    SessionTicket.clear();
    OnSessionLost.clear();
}

nlohmann::json PlayFabAuthService::defaultInfoRequestParams() {
    return {{"GetPlayerProfile", true}, {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}}};
}

SettingsStore& PlayFabAuthService::store() const { return Engine::current().settings(); }

Authtypes PlayFabAuthService::AuthType() const { return authTypeFromInt(store().getInt(keys::PlayFabAuthType, 0)); }

void PlayFabAuthService::SetAuthType(Authtypes t) {
    store().setInt(keys::PlayFabAuthType, static_cast<int>(t));
    // Saved at once, so the next start finds the kind even if this run ends abruptly.
    store().save();
}

bool PlayFabAuthService::RememberMe() const { return store().getInt(keys::PlayFabLoginRemember, 0) == 1; }

void PlayFabAuthService::SetRememberMe(bool on) {
    store().setInt(keys::PlayFabLoginRemember, on ? 1 : 0);
    store().save();
}

std::string PlayFabAuthService::RememberMeId() const { return store().getString(keys::PlayFabIdPassGuid, ""); }

void PlayFabAuthService::SetRememberMeId(const std::string& id) {
    store().setString(keys::PlayFabIdPassGuid, id.empty() ? newGuid() : id);
    store().save();
}

// Forgets the flag and the id but not the stored sign-in kind, so the next Authenticate() still
// takes the same route.
void PlayFabAuthService::ClearRememberMe() {
    store().deleteKey(keys::PlayFabLoginRemember);
    store().deleteKey(keys::PlayFabIdPassGuid);
    store().save();
}

void PlayFabAuthService::raiseDisplayAuthentication() {
    if (OnDisplayAuthentication.count() > 0) OnDisplayAuthentication.raise();
}

namespace {

bool ticketRefused(const PlayFabError& e) {
    return e.ErrorCode == errc::NotAuthenticated || e.ErrorCode == errc::InvalidSessionTicket;
}

bool isLogin(std::string_view method) { return method.starts_with("LoginWith"); }

}  // namespace

void PlayFabAuthService::send(const char* method, nlohmann::json request,
                              std::function<void(const nlohmann::json&)> ok,
                              std::function<void(const PlayFabError&)> fail) {
    sendOnce(method, std::move(request), std::move(ok), std::move(fail), !isLogin(method));
}

void PlayFabAuthService::sendOnce(const char* method, nlohmann::json request,
                                  std::function<void(const nlohmann::json&)> ok,
                                  std::function<void(const PlayFabError&)> fail, bool mayRenew) {
    if (!client) {
        PlayFabError e;
        e.Error = "ConnectionError";
        e.ErrorCode = errc::ConnectionError;
        e.ErrorMessage = "no server is configured";
        if (fail) fail(e);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // What a second sending needs: the request again and the ticket it went with.
    nlohmann::json again = mayRenew ? request : nlohmann::json();
    const std::string ticket = SessionTicket;
    auto shared = std::make_shared<std::pair<std::function<void(const nlohmann::json&)>,
                                             std::function<void(const PlayFabError&)>>>(std::move(ok), std::move(fail));
    client->call(
        method, std::move(request), ticket,
        [alive, shared](const nlohmann::json& d) {
            if (!alive.expired() && shared->first) shared->first(d);
        },
        [this, alive, shared, method, mayRenew, ticket, again = std::move(again)](const PlayFabError& e) mutable {
            if (alive.expired()) return;
            if (!ticketRefused(e) || isLogin(method) || sessionOver_) {
                if (shared->second) shared->second(e);
                return;
            }
            if (!mayRenew) {
                logWarning(str("playfab: ", method, " refused the renewed session: ", e.GenerateErrorReport()));
                sessionLost();
                if (shared->second) shared->second(e);
                return;
            }
            auto retry = [this, alive, shared, method, e, again = std::move(again)](bool renewed) mutable {
                if (alive.expired()) return;
                if (!renewed) {
                    if (shared->second) shared->second(e);
                    return;
                }
                sendOnce(method, std::move(again), std::move(shared->first), std::move(shared->second), false);
            };
            if (!SessionTicket.empty() && SessionTicket != ticket) {
                retry(true);  // renewed since this call went out: its ticket was the old one
                return;
            }
            logInfo(str("playfab: ", method, " found the session over (", e.ErrorCode, "); signing in again"));
            renewSession(std::move(retry));
        });
}

void PlayFabAuthService::sessionLost() {
    SessionTicket.clear();
    sessionOver_ = true;
    if (OnSessionLost.count() > 0) OnSessionLost.raise();
}

void PlayFabAuthService::renewSession(std::function<void(bool)> done) {
    renewalWaiters_.push_back(std::move(done));
    if (renewing_) return;
    renewing_ = true;
    std::weak_ptr<bool> alive = alive_;
    auto finish = [this, alive](bool ok) {
        if (alive.expired()) return;
        renewing_ = false;
        auto waiters = std::move(renewalWaiters_);
        renewalWaiters_.clear();
        if (!ok) {
            logWarning("playfab: the session could not be renewed; playing offline");
            sessionLost();
        }
        for (auto& w : waiters) {
            if (w) w(ok);
        }
    };
    const char* method = nullptr;
    nlohmann::json request;
    switch (AuthType()) {
        case Authtypes::Silent:
            method = "LoginWithAndroidDeviceID";
            request = {{"AndroidDevice", platform.deviceModel ? platform.deviceModel() : std::string("Desktop")},
                       {"OS", platform.osDescription ? platform.osDescription() : std::string("Linux")},
                       {"AndroidDeviceId", platform.deviceId ? platform.deviceId() : std::string()}};
            break;
        case Authtypes::EmailAndPassword:
        case Authtypes::RegisterPlayFabAccount:
            if (RememberMe() && !RememberMeId().empty()) {
                method = "LoginWithCustomID";
                request = {{"CustomId", RememberMeId()}};
            } else if (!Email.empty() && !Password.empty()) {
                method = "LoginWithEmailAddress";
                request = {{"Email", Email}, {"Password", Password}};
            }
            break;
        case Authtypes::Facebook:
            if (!AuthTicket.empty()) {
                method = "LoginWithFacebook";
                request = {{"AccessToken", AuthTicket}};
            }
            break;
        case Authtypes::Google:
            if (!AuthTicket.empty()) {
                method = "LoginWithGoogleAccount";
                request = {{"ServerAuthCode", AuthTicket}};
            }
            break;
        default: break;
    }
    if (!method) {
        logInfo(str("playfab: no stored sign-in to renew the session with (", authTypeName(AuthType()), ")"));
        finish(false);
        return;
    }
    request["CreateAccount"] = false;
    request["InfoRequestParameters"] = InfoRequestParams;
    const std::string player = PlayFabId;
    sendOnce(
        method, std::move(request),
        [this, finish, player](const nlohmann::json& d) {
            LoginResult r;
            if (!LoginResult::read(d, r) || (!player.empty() && r.PlayFabId != player)) {
                logWarning("playfab: the renewed session is not the signed-in player's");
                finish(false);
                return;
            }
            keepLogin(r);
            logInfo("playfab: session renewed");
            finish(true);
        },
        [finish](const PlayFabError& e) {
            logWarning(str("playfab: renewing the session failed: ", e.GenerateErrorReport()));
            finish(false);
        },
        false);
}

void PlayFabAuthService::keepLogin(const LoginResult& r) {
    sessionOver_ = false;
    PlayFabId = r.PlayFabId;
    SessionTicket = r.SessionTicket;
}

namespace {

PlayFabError malformedLogin() {
    PlayFabError e;
    e.Error = "JsonParseError";
    e.ErrorCode = errc::JsonParseError;
    e.ErrorMessage = "the login answer has no player id or session ticket";
    return e;
}

}  // namespace

// A login whose success raises OnLoginSuccess and whose failure raises OnPlayFabError.
void PlayFabAuthService::login(const char* method, nlohmann::json request) {
    // CreateAccount lets the server make an account for an identity it does not know yet, so a
    // first sign-in needs no separate registration. The email route does not come through here and
    // sends no such flag.
    request["CreateAccount"] = true;
    request["InfoRequestParameters"] = InfoRequestParams;
    send(
        method, std::move(request),
        [this](const nlohmann::json& d) {
            LoginResult r;
            if (!LoginResult::read(d, r)) {
                OnPlayFabError.raise(malformedLogin());
                return;
            }
            // Kept before the event is raised, because listeners may send requests that need the
            // new ticket.
            keepLogin(r);
            OnLoginSuccess.raise(r);
        },
        [this](const PlayFabError& e) { OnPlayFabError.raise(e); });
}

void PlayFabAuthService::Authenticate(Authtypes authType) {
    // The kind is stored before the attempt, so it stays stored even when the sign-in then fails.
    SetAuthType(authType);
    Authenticate();
}

void PlayFabAuthService::Authenticate() {
    Authtypes t = AuthType();
    logInfo(str("playfab Authenticate ", authTypeName(t)));
    switch (t) {
        case Authtypes::None: raiseDisplayAuthentication(); break;
        case Authtypes::Silent: SilentlyAuthenticate(); break;
        case Authtypes::UsernameAndPassword: break;
        case Authtypes::EmailAndPassword: AuthenticateEmailPassword(); break;
        case Authtypes::RegisterPlayFabAccount: AddAccountAndPassword(); break;
        case Authtypes::Steam: break;
        case Authtypes::Facebook: AuthenticateFacebook(); break;
        case Authtypes::Google: AuthenticateGooglePlayGames(); break;
    }
}

// The callback decides where the outcome goes. With one, neither OnLoginSuccess nor OnPlayFabError
// is raised, which lets registration use the device login as a silent first step. Without one, the
// events carry the result. The result pointer is valid only during the call.
void PlayFabAuthService::SilentlyAuthenticate(std::function<void(const LoginResult*)> callback) {
    nlohmann::json request = {
        {"AndroidDevice", platform.deviceModel ? platform.deviceModel() : std::string("Desktop")},
        {"OS", platform.osDescription ? platform.osDescription() : std::string("Linux")},
        {"AndroidDeviceId", platform.deviceId ? platform.deviceId() : std::string()},
        {"CreateAccount", true},
        {"InfoRequestParameters", InfoRequestParams},
    };
    // The success and failure paths both need the callback, so they share one copy instead of
    // moving it into just one of them.
    auto shared = std::make_shared<std::function<void(const LoginResult*)>>(std::move(callback));
    auto failed = [this, shared](const PlayFabError& e) {
        if (*shared) {
            (*shared)(nullptr);
            logWarning(str("playfab silent login failed: ", e.GenerateErrorReport()));
        } else {
            OnPlayFabError.raise(e);
        }
    };
    send(
        "LoginWithAndroidDeviceID", std::move(request),
        [this, shared, failed](const nlohmann::json& d) {
            LoginResult r;
            if (!LoginResult::read(d, r)) {
                // An answer that cannot be read takes the same path as a refused request, so the
                // caller sees a single kind of failure.
                failed(malformedLogin());
                return;
            }
            keepLogin(r);
            if (*shared) {
                (*shared)(&r);
            } else {
                OnLoginSuccess.raise(r);
            }
        },
        failed);
}

// Ties the stored id to the account now signed in. The caller must therefore have kept the login
// and stored the id first. The outcome is ignored, and the sign-in goes on without waiting for it.
void PlayFabAuthService::linkCustomId() {
    send("LinkCustomID", {{"CustomId", RememberMeId()}, {"ForceLink", ForceLink}}, nullptr, nullptr);
}

// Tries three routes in order. A remembered id signs in without a password. With nothing
// remembered and both fields empty, the player is asked. Otherwise the email and password are
// sent; one filled field is enough for that, and the server judges the pair.
void PlayFabAuthService::AuthenticateEmailPassword() {
    if (RememberMe() && !RememberMeId().empty()) {
        login("LoginWithCustomID", {{"CustomId", RememberMeId()}});
        return;
    }
    if (!RememberMe() && Email.empty() && Password.empty()) {
        raiseDisplayAuthentication();
        return;
    }
    nlohmann::json request = {{"Email", Email}, {"Password", Password}, {"InfoRequestParameters", InfoRequestParams}};
    send(
        "LoginWithEmailAddress", std::move(request),
        [this](const nlohmann::json& d) {
            LoginResult r;
            if (!LoginResult::read(d, r)) {
                OnPlayFabError.raise(malformedLogin());
                return;
            }
            keepLogin(r);
            if (RememberMe()) {
                // Each remembered password login gets a fresh id, stored first because
                // linkCustomId() reads it back from the store. With the kind stored too, the next
                // start goes through LoginWithCustomID and needs no password.
                SetRememberMeId(newGuid());
                SetAuthType(Authtypes::EmailAndPassword);
                linkCustomId();
            }
            OnLoginSuccess.raise(r);
        },
        [this](const PlayFabError& e) { OnPlayFabError.raise(e); });
}

// AddUsernamePassword attaches credentials to the account already signed in, so the device login
// runs first and its ticket goes out with the second request. Success is announced only after both
// steps.
void PlayFabAuthService::AddAccountAndPassword() {
    SilentlyAuthenticate([this](const LoginResult* device) {
        if (!device) {
            PlayFabError e;
            e.Error = "UnknownError";
            e.ErrorCode = errc::UnknownError;
            e.ErrorMessage = "Silent Authentication by Device failed";
            OnPlayFabError.raise(e);
            return;
        }
        // Copied because the pointer is dead by the time the second answer arrives.
        LoginResult kept = *device;
        // Without a chosen username, the account's own id serves as one.
        nlohmann::json request = {
            {"Username", Username.empty() ? kept.PlayFabId : Username}, {"Email", Email}, {"Password", Password}};
        send(
            "AddUsernamePassword", std::move(request),
            [this, kept](const nlohmann::json&) {
                if (OnLoginSuccess.count() == 0) return;
                keepLogin(kept);
                if (RememberMe()) {
                    SetRememberMeId(newGuid());
                    linkCustomId();
                }
                // Replaces the registration kind, so the next start signs in with the new account
                // instead of registering again.
                SetAuthType(Authtypes::EmailAndPassword);
                OnLoginSuccess.raise(kept);
            },
            [this](const PlayFabError& e) { OnPlayFabError.raise(e); });
    });
}

void PlayFabAuthService::AuthenticateFacebook() {
    // Each slot is tested before it is called, since calling an empty std::function throws. The
    // order of the && terms matters.
    bool ready = platform.facebookInitialized && platform.facebookInitialized() && platform.facebookLoggedIn &&
                 platform.facebookLoggedIn() && !AuthTicket.empty();
    if (!ready) {
        raiseDisplayAuthentication();
        return;
    }
    login("LoginWithFacebook", {{"AccessToken", AuthTicket}});
}

void PlayFabAuthService::AuthenticateGooglePlayGames() {
    login("LoginWithGoogleAccount", {{"ServerAuthCode", AuthTicket}});
}

void PlayFabAuthService::LinkAccount(AuthLinktypes type, bool forceLink) {
    logInfo(str("playfab LinkAccount ", linkTypeName(type)));
    if (type == AuthLinktypes::Google) {
        LinkAndAuthenticateGooglePlayGames(forceLink);
    } else if (type == AuthLinktypes::Facebook) {
        LinkAndAuthenticateFacebook(forceLink);
    }
}

// The link request carries the current session's ticket, so the identity is added to the account
// now signed in. Each failed check asks the player to sign in and sends nothing.
void PlayFabAuthService::LinkAndAuthenticateFacebook(bool forceLink) {
    if (!platform.facebookInitialized || !platform.facebookInitialized()) {
        logInfo("playfab LinkToFacebook: Facebook is not initialised");
        raiseDisplayAuthentication();
        return;
    }
    if (!platform.facebookLoggedIn || !platform.facebookLoggedIn()) {
        logInfo("playfab LinkToFacebook: no Facebook user is logged in");
        raiseDisplayAuthentication();
        return;
    }
    if (AuthTicket.empty()) {
        logInfo("playfab LinkToFacebook: no access token");
        raiseDisplayAuthentication();
        return;
    }
    send(
        "LinkFacebookAccount", {{"AccessToken", AuthTicket}, {"ForceLink", forceLink}},
        [this](const nlohmann::json&) {
            // Linking returns no login of its own. Storing the kind and authenticating again signs
            // in through the new identity, and that login raises the usual success event.
            SetAuthType(Authtypes::Facebook);
            Authenticate();
        },
        [this](const PlayFabError& e) {
            // Link failures have their own event, so listeners can tell them from a failed
            // sign-in. The stored kind and the current session stay as they were.
            OnPlayFabErrorAccountLink.raise(e, AuthLinktypes::Facebook);
            logWarning(str("playfab LinkToFacebook Failed : ", e.ErrorMessage));
        });
}

void PlayFabAuthService::LinkAndAuthenticateGooglePlayGames(bool forceLink) {
    // The force flag here is the caller's argument; the ForceLink field applies only to the custom
    // id link.
    send(
        "LinkGoogleAccount", {{"ServerAuthCode", AuthTicket}, {"ForceLink", forceLink}},
        [this](const nlohmann::json&) {
            SetAuthType(Authtypes::Google);
            Authenticate();
        },
        [this](const PlayFabError& e) {
            OnPlayFabErrorAccountLink.raise(e, AuthLinktypes::Google);
            logWarning(str("LinkToGoogle Failed :", e.ErrorCode, " and ", e.ErrorMessage));
        });
}

void PlayFabAuthService::UpdateName(const std::string& userName) { UpdateName(userName, nullptr); }

// The error passed to done is valid only during the call. Offline, done runs before this method
// returns.
void PlayFabAuthService::UpdateName(const std::string& userName, std::function<void(const PlayFabError*)> done) {
    auto shared = std::make_shared<std::function<void(const PlayFabError*)>>(std::move(done));
    send(
        "UpdateUserTitleDisplayName", {{"DisplayName", userName}},
        [shared](const nlohmann::json&) {
            if (*shared) (*shared)(nullptr);
        },
        [shared](const PlayFabError& e) {
            logWarning(str("playfab UpdateUserTitleDisplayName: ", e.ErrorMessage));
            if (*shared) (*shared)(&e);
        });
}

void PlayFabAuthService::UpdateAvatarUrl(const std::string& avatarUrl) {
    // The caller is not told the outcome; a refusal only reaches the log.
    send("UpdateAvatarUrl", {{"ImageUrl", avatarUrl}}, nullptr,
         [](const PlayFabError& e) { logWarning(str("playfab UpdateAvatarUrl: ", e.ErrorMessage)); });
}

}  // namespace wb::online
