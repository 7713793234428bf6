#include "app/online_start.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/avatar_cache.h"
#include "game/online/online_hooks.h"
#include "game/online/online_setup.h"
#include "game/online/sign_in_popup.h"
#include "game/progress/profile_keys.h"
#include "game/ui/level_map.h"
#include "server/server.h"

namespace wb::app {

OnlineRun::OnlineRun() = default;

OnlineRun::~OnlineRun() {
    session.reset();
    if (embedded) embedded->stop();
}

std::unique_ptr<OnlineRun> startOnline(const Options& opts, Engine& engine, SettingsStore& store,
                                       const std::filesystem::path& dataFolder) {
    auto run = std::make_unique<OnlineRun>();
    online::OnlineConfig config;
    config.dataFolder = dataFolder;
    // Downloaded pictures: the player's cache folder, or beside the store given with --data-dir (a run on a
    // folder of its own, such as a test's, shares nothing with the player's).
    config.cacheFolder = opts.dataDir ? dataFolder / "cache" : online::defaultCacheFolder();
    config.prompt = online::desktopCredentialsPrompt(engine);
    if (opts.keepRuns) config.keepRunsFolder = *opts.keepRuns;
    if (opts.offline) {
        // No server: the sign-in finds no network.
    } else if (opts.server) {
        config.serverUrl = *opts.server;
    } else if (std::string kept = store.getString(keys::ServerAddress, ""); !kept.empty()) {
        config.serverUrl = kept;
    } else {
        wbserver::ServerConfig sc;
        sc.host = "127.0.0.1";
        sc.port = 0;
        sc.database = (dataFolder / "cloud.db").string();
        // One player: a few threads and store connections are plenty. The default avatars are drawn once
        // into the data folder and read from there on later starts.
        sc.threads = 4;
        sc.eventLoops = 1;
        sc.databaseConnections = 2;
        sc.pictureFolder = (dataFolder / "server-pictures").string();
        std::string error;
        run->embedded = wbserver::Server::start(sc, &error);
        if (run->embedded) {
            config.serverUrl = run->embedded->baseUrl();
        } else {
            logWarning(str("online: the game's own server did not start (", error, "); playing offline"));
        }
    }
    run->session = online::installOnline(engine, config);
    // Stars pulled from the cloud show on the level map at once.
    online::onlineHooks().refreshMap = [] {
        if (!LevelMap::Instance) return;
        for (const Ref<Level>& l : LevelMap::Instance->levels) {
            if (l) l->refresh();
        }
    };
    return run;
}

}  // namespace wb::app
