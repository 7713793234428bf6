#pragma once
// End-to-end set-up: the real game server as a process on a loopback port, and "devices": the game run
// headless in this process on a data folder of its own, signing in to that server. Each frame of a device
// is followed by settling its requests, so every answer is handed out on the next frame and a run is the
// same whatever the machine's speed.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/level/level_data.h"
#include "game/online/alert_dialog.h"
#include "game/online/canvas_network_loader.h"
#include "game/online/facebook_manager.h"
#include "game/online/network_manager.h"
#include "game/online/online_setup.h"
#include "game/online/playfab_auth_service.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/rules/level_rules.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/map_scene.h"
#include "game/scenes/game_templates.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/remote_settings.h"
#include "server/database.h"
#include "server/passwords.h"
#include "support/postgres_cluster.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

// Runs the server binary with `args`, feeding `input` to its standard input; returns its exit status and
// puts the first line it prints in `firstLine`. With `keep`, the process is left running and its id
// returned through `pid` once the first line is read.
inline int runServer(const std::vector<std::string>& args, const std::string& input, std::string* firstLine,
                     pid_t* pid = nullptr) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return -1;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        std::vector<char*> argv;
        std::string bin = WB_SERVER_BINARY;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (!input.empty()) (void)::write(in[1], input.data(), input.size());
    ::close(in[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    if (firstLine) *firstLine = line;
    if (pid) {
        *pid = child;
        // The rest of the output is not read; the server prints nothing more to standard output.
        ::close(out[0]);
        return 0;
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The database of a test's server: for "sqlite" a file in `folder`; for "postgres" a schema of its own in
// the test run's PostgreSQL cluster. Empty, with the reason in `why`, when PostgreSQL cannot run here.
inline std::string testDatabase(const std::string& store, const std::filesystem::path& folder, std::string* why) {
    if (store == "sqlite") return (folder / "cloud.db").string();
    std::string base = postgresAddress(why);
    if (base.empty()) return "";
    wbserver::initialiseSecrets();
    const std::string schema = "online_" + wbserver::randomHex(8);
    std::string error;
    auto admin = wbserver::openPostgres(base, 1, &error);
    if (!admin) {
        if (why) *why = error;
        return "";
    }
    admin->transaction([&](wbserver::Sql& sql) { sql.execute("CREATE SCHEMA " + schema); });
    return base + "&options=-csearch_path%3D" + schema;
}

class ServerProcess {
public:
    // `db`: an SQLite file or a postgresql:// address.
    explicit ServerProcess(std::string db) : db_(std::move(db)) {}
    ~ServerProcess() { stop(); }

    void addDevAccount(const std::string& name, const std::string& password) {
        std::string line;
        ASSERT_EQ(runServer({"--db", db_, "dev-account", name}, password + "\n", &line), 0) << line;
    }
    void start() {
        std::string line;
        runServer({"--listen", "127.0.0.1:0", "--db", db_, "--quiet"}, "", &line, &pid_);
        auto at = line.find(" port ");
        ASSERT_NE(at, std::string::npos) << "server said: " << line;
        port_ = std::stoi(line.substr(at + 6));
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    void freeze() { ::kill(pid_, SIGSTOP); }
    void killNow() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string db_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// A player of the boards made straight through the server's Client API, with a display name and the
// given statistics ("Level_3" -> 5000); returns its backend id.
inline std::string boardPlayer(const std::string& url, const std::string& name,
                               const std::map<std::string, int>& statistics) {
    httplib::Client http(url);
    auto login = http.Post(
        "/Client/LoginWithCustomID",
        nlohmann::json{{"TitleId", "WUMB"}, {"CustomId", "board-" + name}, {"CreateAccount", true}}.dump(),
        "application/json");
    EXPECT_TRUE(login && login->status == 200);
    if (!login || login->status != 200) return "";
    auto data = nlohmann::json::parse(login->body)["data"];
    httplib::Headers auth = {{"X-Authorization", data["SessionTicket"].get<std::string>()}};
    http.Post("/Client/UpdateUserTitleDisplayName", auth, nlohmann::json{{"DisplayName", name}}.dump(),
              "application/json");
    if (!statistics.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [statistic, value] : statistics) list.push_back({{"StatisticName", statistic}, {"Value", value}});
        auto r = http.Post("/Client/UpdatePlayerStatistics", auth, nlohmann::json{{"Statistics", list}}.dump(),
                           "application/json");
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    }
    return data["PlayFabId"].get<std::string>();
}

inline void clearGameStatics() {
    wb::ShotHooks::reset();
    wb::GameEvent::resetStatics();
    wb::levelRulesHooks() = {};
    wb::RemoteSettings::Instance().reset();
    wb::InitScript::resetClassState();
    wb::InitScript::services = {};
    wb::mainscript::score = 0;
    wb::FieldHooks::reset();
    wb::creatorBall::Instance.reset();
    wb::LevelData::resetToInitialValues();
    wb::online::NetworkManager::resetStatics();
    wb::online::PlayFabAuthService::resetInstance();
}

// One install of the game on `folder`, started on the level `level` (or in the scene `scene`) and signed in
// to `serverUrl` (empty: offline). The social login dialog answers with `account` (nothing: the player
// cancels).
class Device {
public:
    Device(std::filesystem::path folder, std::string serverUrl, int level = 3, const std::string& scene = "game")
        : folder_(std::move(folder)) {
        clearGameStatics();
        savedLevelServices_ = wb::LevelData::services;
        wb::Random::global().seed(11);
        store_ = wb::SettingsStore::open(folder_);
        engine_ = std::make_unique<wb::Engine>();
        engine_->setSettings(store_.get());
        wb::registerGameTemplates(*engine_);
        EXPECT_TRUE(wb::wireLevelServices(*engine_).ok());
        wb::registerGameScenes(*engine_);
        if (scene == "map") wb::registerMapScene(*engine_, 12);
        wb::online::OnlineConfig config;
        config.serverUrl = std::move(serverUrl);
        config.dataFolder = folder_;
        config.limits.connectSeconds = 2.0;
        config.limits.readSeconds = 4.0;
        config.prompt = [this](const std::string&, std::function<void(std::optional<wb::online::DevCredentials>)> a) {
            a(account);
        };
        online_ = wb::online::installOnline(*engine_, config);
        store_->setInt(wb::keys::OpenLevel, level);
        store_->save();
        engine_->loadSceneNow(scene);
    }
    ~Device() {
        online_.reset();
        engine_.reset();
        store_.reset();
        clearGameStatics();
        wb::LevelData::services = savedLevelServices_;
    }

    std::optional<wb::online::DevCredentials> account;

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine_->frame(kFrame);
            wb::online::settleRequests(*engine_);
        }
    }
    // One frame whose requests are left on their way (a test acts while they are).
    void frameUnsettled() { engine_->frame(kFrame); }
    // Frames until `done` holds, at most `limit` frames; true when it held.
    bool framesUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    wb::Engine& engine() { return *engine_; }
    wb::online::OnlineSession* session() { return online_.get(); }
    wb::SettingsStore& store() { return *store_; }
    bool loggedIn() const { return wb::online::NetworkManager::THIS && wb::online::NetworkManager::THIS->isLoggedIn; }
    bool busy() const {
        return wb::online::CanvasNetworkLoader::Instance && wb::online::CanvasNetworkLoader::Instance->shown();
    }
    std::vector<wb::Object*> alerts() { return wb::online::openAlerts(*engine_); }
    wb::online::Authtypes authType() { return wb::online::PlayFabAuthService::Instance().AuthType(); }
    std::string userId() { return store_->getString(wb::keys::UserID, ""); }

    // Reaches Playing (closing the goal banner and the tutorial as the player would).
    bool play() {
        return framesUntil([] {
            auto s = wb::GameEvent::currentStatus();
            if (s == wb::GameState::Tutorial) wb::GameEvent::changeStatus(wb::GameState::Playing);
            return s == wb::GameState::Playing && !wb::Engine::current().find("PrePlayBanner");
        });
    }
    // Completes the level's goal with a score of `score` and runs until the win menu.
    bool win(int score) {
        if (!play()) return false;
        wb::LevelData::AddTargetCount(wb::LevelData::GetTotalTargetCount() - wb::LevelData::GetTargetCount());
        wb::mainscript::score = std::max(score, wb::LevelData::star1);
        return framesUntil([] { return wb::GameEvent::currentStatus() == wb::GameState::WinMenu; }, 3000);
    }
    // The player opens the Facebook login from the menu.
    void facebookLogin() { wb::online::FacebookManager::THIS->CallFBLogin(); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<wb::SettingsStore> store_;
    std::unique_ptr<wb::Engine> engine_;
    std::unique_ptr<wb::online::OnlineSession> online_;
    wb::LevelServices savedLevelServices_;
};

}  // namespace wbtest
