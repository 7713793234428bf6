#pragma once
// PlayFabAuthService: the sign-in service. It builds and sends the backend's sign-in, link and profile
// requests, remembers the sign-in kind in the settings store so that the next start signs in the same way
// without asking, and announces outcomes through its four events. When it is called and what is done with
// its results is the sign-in coordinator's business (facebook_manager.h).
//
// One instance, made on first use of Instance(). Main thread only. Access tokens, server auth codes and
// session tickets are never written to the log.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event.h"
#include "game/online/auth_types.h"
#include "game/online/playfab_client.h"

namespace wb {
class SettingsStore;
}

namespace wb::online {

// What a login answer tells the game.
struct LoginResult {
    std::string PlayFabId;
    std::string SessionTicket;
    bool NewlyCreated = false;
    bool hasProfile = false;  // InfoResultPayload.PlayerProfile was in the answer
    std::string DisplayName;  // of the profile; empty when missing
    std::string AvatarUrl;

    // Reads a login answer's data; false when PlayFabId or SessionTicket is missing or not a string.
    static bool read(const nlohmann::json& data, LoginResult& out);
};

class PlayFabAuthService {
public:
    // What the service asks of the machine it runs on and of the Facebook client. Empty slots: no device
    // id (the silent sign-in is sent with an empty id and the server refuses it), Facebook not initialised.
    struct Platform {
        std::function<std::string()> deviceId;
        std::function<std::string()> deviceModel;
        std::function<std::string()> osDescription;
        std::function<bool()> facebookInitialized;
        std::function<bool()> facebookLoggedIn;
    };

    static PlayFabAuthService& Instance();
    // Drops the instance and the class-wide ids (tests, a new engine).
    static void resetInstance();

    // ---- instance fields
    std::string Email;
    std::string Username;
    std::string Password;
    std::string AuthTicket;  // the Facebook access token or the Google server auth code to use next
    nlohmann::json InfoRequestParams = defaultInfoRequestParams();
    bool ForceLink = false;

    Platform platform;
    PlayFabClient* client = nullptr;  // null: offline, every request fails at once with ConnectionError

    // ---- class-wide, from the last successful login; memory only
    static std::string PlayFabId;
    static std::string SessionTicket;

    // ---- stored properties (read from and written to the settings store on every access)
    Authtypes AuthType() const;
    void SetAuthType(Authtypes t);
    bool RememberMe() const;
    void SetRememberMe(bool on);
    std::string RememberMeId() const;
    // An empty value stores a fresh GUID instead.
    void SetRememberMeId(const std::string& id);
    void ClearRememberMe();

    // ---- events
    Event<> OnDisplayAuthentication;
    Event<const LoginResult&> OnLoginSuccess;
    Event<const PlayFabError&> OnPlayFabError;
    Event<const PlayFabError&, AuthLinktypes> OnPlayFabErrorAccountLink;

    // ---- operations
    void Authenticate(Authtypes authType);
    void Authenticate();
    // Device sign-in. With a callback it receives the result, or null on failure (the error is logged).
    void SilentlyAuthenticate(std::function<void(const LoginResult*)> callback = {});
    void AuthenticateEmailPassword();
    void AddAccountAndPassword();
    void AuthenticateFacebook();
    void AuthenticateGooglePlayGames();
    void LinkAccount(AuthLinktypes type, bool forceLink);
    void UpdateName(const std::string& userName);
    // The same with its outcome: `done` gets null when the name was taken, else the server's refusal
    // ("Name not available" when another player has it).
    void UpdateName(const std::string& userName, std::function<void(const PlayFabError*)> done);
    void UpdateAvatarUrl(const std::string& avatarUrl);

    // The combined-info request asking for the player profile with display name and avatar.
    static nlohmann::json defaultInfoRequestParams();

    // Sends any Client API call with the session ticket of the last login. Offline (no client) the failure
    // runs at once with ConnectionError. Answers of an instance reset since are dropped.
    //
    // A ticket the server no longer takes (NotAuthenticated 1074, InvalidSessionTicket 1100) is renewed
    // once with the stored sign-in kind, silently (renewSession), and the call is sent again once with the
    // new ticket; calls failing while a renewal is on its way wait for it, so several failures make one
    // sign-in. When the renewal fails, or the call sent again is refused the same way, the session is
    // over: the ticket is dropped, OnSessionLost is raised (the hub signs out) and the call fails.
    void send(const char* method, nlohmann::json request, std::function<void(const nlohmann::json&)> ok,
              std::function<void(const PlayFabError&)> fail);

    // Signs in again with the stored kind without asking the player and without the login events: the
    // device, a remembered e-mail sign-in, the Facebook token or Google code in AuthTicket. `done` gets
    // true when a ticket for the same player arrived.
    void renewSession(std::function<void(bool)> done);

    // Raised when the session has ended and could not be renewed. Class-wide: the hub listens.
    static Event<> OnSessionLost;

private:
    PlayFabAuthService() = default;
    SettingsStore& store() const;
    void login(const char* method, nlohmann::json request);
    void keepLogin(const LoginResult& r);
    void linkCustomId();
    void LinkAndAuthenticateFacebook(bool forceLink);
    void LinkAndAuthenticateGooglePlayGames(bool forceLink);
    void raiseDisplayAuthentication();

    void sendOnce(const char* method, nlohmann::json request, std::function<void(const nlohmann::json&)> ok,
                  std::function<void(const PlayFabError&)> fail, bool mayRenew);
    void sessionLost();
    // The calls waiting for the renewal on its way (none: no renewal is).
    std::vector<std::function<void(bool)>> renewalWaiters_;
    bool renewing_ = false;
    bool sessionOver_ = false;  // lost and not renewed: no more renewals until the next sign-in

    // Answers of requests sent by an instance that has been reset since are dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    static std::unique_ptr<PlayFabAuthService> instance_;
};

}  // namespace wb::online
