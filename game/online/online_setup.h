#pragma once
// Setting up the online layer for a run of the game: the HTTP client module toward the configured server,
// the avatar service module (its own downloads and the picture cache), the backend client, the device id,
// the two development identity clients, the kept objects
// NetworkManager, FacebookManager and CanvasNetworkLoader, and the slots of the hook structs through which
// the rest of the game reaches the cloud (gem mirroring, the won level's result).
//
// Without a server address the game runs offline: no request is ever sent, the start-up sign-in shows the
// network alert, and the game plays as without this layer.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/event.h"
#include "game/online/avatar_service.h"
#include "game/online/dev_identity_client.h"
#include "game/online/http_client.h"
#include "game/online/level_run.h"

namespace wb {
class Engine;
}

namespace wb::online {

class PlayFabClient;

struct OnlineConfig {
    std::string serverUrl;  // "http://127.0.0.1:20800"; empty: offline
    std::string titleId = "WUMB";
    std::filesystem::path dataFolder;   // the device id and kept social logins live here
    std::filesystem::path cacheFolder;  // downloaded pictures are kept here; empty: not kept
    std::string storageBucket = kDefaultStorageBucket;  // the picture storage of the default avatars
    HttpLimits limits;
    HttpLimits avatarLimits = AvatarConfig{}.limits;  // the picture downloads' own timeouts
    CredentialsPrompt prompt;  // asks for a development account on a social login; empty: logins cancel
    // The picture a score shared to the feed carries.
    std::string shareImageUrl = "https://wumbleton.example/share.png";
    // When set, every won level's run that can be checked is also written here (level-N-SEED.json, the
    // SubmitLevelRun body with the played score and stars), signed in or not.
    std::filesystem::path keepRunsFolder;
};

// Owns what the online layer needs for the run; ending it detaches the layer (class-wide state, hooks).
// End it before the engine.
class OnlineSession {
public:
    ~OnlineSession();
    HttpClient* http = nullptr;  // an engine module; null offline
    std::unique_ptr<PlayFabClient> backend;
    std::unique_ptr<DevIdentityClient> facebook;
    std::unique_ptr<DevIdentityClient> google;
    std::string deviceId;
    Subscription sceneLoaded;  // a scene load after a sign-out makes a new hub
};

// Builds the online objects in `engine` (before or after its first scene; they are kept across loads).
std::unique_ptr<OnlineSession> installOnline(Engine& engine, const OnlineConfig& config);

// Headless runs: waits until every request sent so far (the backend's and the pictures') has its answer
// ready, so the next frame hands it out. Nothing offline.
void settleRequests(Engine& engine);

// Writes `run` with its played score and stars to `folder` as level-N-SEED.json (the SubmitLevelRun body);
// the log line says on which frame of the level it was won.
void keepRun(const std::filesystem::path& folder, const LevelRun& run, int score, int stars, uint64_t frame);

// True while a popup of the online layer is open: an alert, the sign-in screen, the name entry or the
// busy overlay.
bool onlinePopupOpen(Engine& engine);

}  // namespace wb::online
