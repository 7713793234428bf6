#pragma once
// DevIdentityClient: the desktop's stand-in for the Facebook and Google Play Games clients. Both speak to
// the server's development identity provider: the player signs in with a development account's name and
// password (asked by the sign-in popup, or by a test), the provider issues an access token, and the token
// is what the backend sign-in and link calls carry (the Google stand-in's token is its server auth code).
//
// Like the phone's social clients, a login is kept on the device until logout: `keepFile` in the data
// folder (owner-only permissions) holds the token and the provider's user id. Init() reads it back and
// asks the provider whether it is still good; a token the provider refuses is forgotten, a provider that
// cannot be reached keeps it. Tokens are never written to the log.
//
// Main thread only; answers arrive through the HttpClient like every other online answer.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace wb::online {

class HttpClient;

struct SocialAccessToken {
    std::string TokenString;
    std::string UserId;
};

// The answer to a login request: error text, a cancelled flag and the raw result (empty on failure).
struct SocialLoginResult {
    std::string Error;
    bool Cancelled = false;
    std::string RawResult;
};

// A post to the signed-in user's feed, with the feed dialog's fields.
struct FeedPost {
    std::string link;         // the address the post points to
    std::string linkName;     // the link's title
    std::string linkCaption;  // the line under it
    std::string linkDescription;
    std::string picture;  // the picture's address
    std::string ref;      // the game's own tags ("level_7")
};

struct DevCredentials {
    std::string name;
    std::string password;
};

// Asks the player for a development account; answers with nothing when the player cancels.
using CredentialsPrompt =
    std::function<void(const std::string& provider, std::function<void(std::optional<DevCredentials>)> answer)>;

class DevIdentityClient {
public:
    // provider: "facebook" or "google".
    DevIdentityClient(std::string provider, std::filesystem::path keepFile, HttpClient* http);

    const std::string& provider() const { return provider_; }
    bool IsInitialized() const { return initialized_; }
    bool IsLoggedIn() const { return token_.has_value(); }
    const std::optional<SocialAccessToken>& CurrentAccessToken() const { return token_; }

    // Reads the kept login and checks it; `onInitComplete` runs once when that is done (in a later frame).
    void Init(std::function<void()> onInitComplete);
    // Runs `done` once initialised (at once when already so).
    void whenInitialized(std::function<void()> done);
    // Asks `prompt` for an account and signs in with it. Without a prompt or a server: an error result.
    void LogIn(std::function<void(const SocialLoginResult&)> done);
    // Forgets the login (and the kept file).
    void LogOut();
    // The provider's answer to /me: {"id", "first_name", ...} for Facebook; id, name, first_name and
    // image_url for Google. Nothing on an error.
    void GetMe(std::function<void(const std::optional<nlohmann::json>&)> done);
    // Posts to the signed-in user's feed; `done` gets an empty text when the provider kept the post, else
    // why not (at most 200 characters). Signed out or without a server: at once, with the reason.
    void FeedShare(const FeedPost& post, std::function<void(const std::string& error)> done);

    CredentialsPrompt prompt;

private:
    void keep();
    void finishInit();
    std::string provider_;
    std::filesystem::path keepFile_;
    HttpClient* http_;
    bool initialized_ = false;
    std::optional<SocialAccessToken> token_;
    std::vector<std::function<void()>> onInit_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
