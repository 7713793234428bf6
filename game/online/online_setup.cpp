#include "game/online/online_setup.h"

#include <fstream>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/online/alert_dialog.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/device_id.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_currency_manager.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_manager.h"
#include "game/online/online_hooks.h"
#include "game/online/playfab_auth_service.h"
#include "game/online/playfab_client.h"
#include "game/online/run_recorder.h"
#include "game/online/run_watch.h"
#include "game/online/sign_in_screens.h"
#include "game/progress/init_script.h"
#include "game/rules/level_rules.h"
#include "game/ui/menu_manager.h"

namespace wb::online {

// This body runs before the members are destroyed, so the raw pointers held by FacebookManager and
// the service are gone while the clients they point to still exist.
OnlineSession::~OnlineSession() {
    FacebookManager::facebook = nullptr;
    FacebookManager::google = nullptr;
    FacebookManager::CurrProfileAvatarUrl.clear();
    FacebookManager::shareImageUrl.clear();
    NetworkManager::resetStatics();
    PlayFabAuthService::resetInstance();
    InitScript::services.cloudIncBalance = nullptr;
    InitScript::services.cloudDecBalance = nullptr;
    levelRulesHooks().sendResultToCloud = nullptr;
    MenuManager::Hooks.facebookLogin = nullptr;
    MenuManager::Hooks.facebookLogout = nullptr;
    MenuManager::Hooks.shareScore = nullptr;
    onlineHooks() = {};
}

std::unique_ptr<OnlineSession> installOnline(Engine& engine, const OnlineConfig& config) {
    auto session = std::make_unique<OnlineSession>();
    PlayFabAuthService::resetInstance();
    NetworkManager::resetStatics();
    if (!config.serverUrl.empty()) {
        session->http = &engine.addModule<HttpClient>(config.serverUrl, config.limits);
        session->backend = std::make_unique<PlayFabClient>(*session->http, config.titleId);
        logInfo(str("online: server ", config.serverUrl));
    } else {
        logInfo("online: no server; playing offline");
    }
    if (!engine.module<AvatarService>()) {
        AvatarConfig avatars;
        avatars.serverUrl = config.serverUrl;
        avatars.cacheFolder = config.cacheFolder;
        avatars.bucket = config.storageBucket;
        avatars.limits = config.avatarLimits;
        engine.addModule<AvatarService>(std::move(avatars));
    }
    // A guest without an avatar gets one of the default avatars of the picture storage.
    onlineHooks().randomDefaultAvatar = [bucket = config.storageBucket] {
        return randomDefaultAvatarReference(bucket);
    };
    session->deviceId = desktopDeviceId(config.dataFolder);
    session->facebook =
        std::make_unique<DevIdentityClient>("facebook", config.dataFolder / "facebook-login.json", session->http);
    session->google =
        std::make_unique<DevIdentityClient>("google", config.dataFolder / "google-login.json", session->http);
    session->facebook->prompt = config.prompt;
    session->google->prompt = config.prompt;

    PlayFabAuthService& service = PlayFabAuthService::Instance();
    service.client = session->backend.get();
    service.platform.deviceId = [id = session->deviceId] { return id; };
    service.platform.deviceModel = [] { return std::string("Desktop"); };
    service.platform.osDescription = [] { return operatingSystemDescription(); };
    FacebookManager::facebook = session->facebook.get();
    FacebookManager::google = session->google.get();

    InitScript::services.cloudIncBalance = [](int count) {
        if (NetworkManager::currencyManager) NetworkManager::currencyManager->IncBalance(count);
    };
    InitScript::services.cloudDecBalance = [](int count) {
        if (NetworkManager::currencyManager) NetworkManager::currencyManager->DecBalance(count);
    };
    // The run of the level rides with its score; the recorder starts with the next scene "game".
    // A watched run plays in the same scene: its result is nobody's and is not sent.
    RunRecorder& recorder = RunRecorder::of(engine);
    RunWatch& watch = RunWatch::of(engine);
    // The alerts, the sign-in screens and the busy overlay take the presses a replay would give the level.
    recorder.addOutsideCheck([e = &engine] { return onlinePopupOpen(*e); });
    levelRulesHooks().sendResultToCloud = [&recorder, &watch, keep = config.keepRunsFolder](int level, int score,
                                                                                           int stars) {
        if (watch.watching()) return;
        std::optional<LevelRun> run = recorder.run(level);
        if (run && !keep.empty()) keepRun(keep, *run, score, stars, recorder.frame());
        NetworkDataManager* data = NetworkManager::dataManager.get();
        if (!data) return;
        if (run) data->SendRun(level, score, stars, *run);
        data->SetPlayerScore(level, score);
        data->SetPlayerLevel(level + 1);
        data->SetStars();
    };

    MenuManager::Hooks.facebookLogin = [] {
        if (FacebookManager::THIS) FacebookManager::THIS->CallFBLogin();
    };
    MenuManager::Hooks.facebookLogout = [] {
        if (FacebookManager::THIS) FacebookManager::THIS->CallFBLogout();
    };
    // Sharing needs the server's feed: offline the win menu has no share button.
    FacebookManager::shareImageUrl = config.shareImageUrl;
    MenuManager::Hooks.shareScore = nullptr;
    if (session->http) {
        MenuManager::Hooks.shareScore = [] {
            if (FacebookManager::THIS) FacebookManager::THIS->Share();
        };
    }

    CanvasNetworkLoader::build(engine);
    NetworkManager::build(engine);
    FacebookManager::build(engine);
    // The hub goes with a sign-out; the next scene makes a new one, as the level map's objects would.
    Engine* e = &engine;
    session->sceneLoaded = engine.sceneLoaded.subscribe([e](const std::string& scene) {
        if (!NetworkManager::THIS) NetworkManager::build(*e);
        if (scene == "map") attachSignInScreens(*e);
    });
    return session;
}

void keepRun(const std::filesystem::path& folder, const LevelRun& run, int score, int stars, uint64_t frame) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / str("level-", run.level, "-", run.seed, ".json");
    std::ofstream out(file);
    out << submitRunRequest(run, score, stars).dump() << "\n";
    if (!out) {
        logWarning(str("the run of level ", run.level, " could not be written to ", file.string()));
        return;
    }
    logInfo(str("the run of level ", run.level, " (", score, " points, won at frame ", frame, ") is in ",
                file.string()));
}

void settleRequests(Engine& engine) {
    // The modules are looked up separately: the avatar service is installed even offline, the HTTP
    // client only with a server address.
    if (auto* http = engine.module<HttpClient>()) http->settle();
    if (auto* avatars = engine.module<AvatarService>()) avatars->settle();
}

bool onlinePopupOpen(Engine& engine) {
    if (!openAlerts(engine).empty()) return true;
    for (const char* name : {"PlayFabLogin", "NameEntry"}) {
        if (Object* o = engine.find(name, true); o && o->activeInHierarchy()) return true;
    }
    return CanvasNetworkLoader::Instance && CanvasNetworkLoader::Instance->shown();
}

}  // namespace wb::online
