// The level map with 50 friends' avatars on it, left alone: the share of one core the real game takes over
// 20 seconds after a 5 second warm-up, beside Frozen Bubble's menu measured the same way in the same X
// display. Run under an X server (Xvfb), e.g.
//   Xvfb :98 -screen 0 1280x1024x24 -nolisten tcp &  DISPLAY=:98 build/rel/bench/map_friends_bench
// A server inside this program holds 51 development accounts who are friends: 50 of them have played (each
// has reached a level from 2 to 51); the game signs in as the 51st ("player") with its kept Facebook login and shows
// the other 50 on its map. Three rounds; the median is reported.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/settings_store.h"
#include "game/online/auth_types.h"
#include "game/progress/profile_keys.h"
#include "server/server.h"

namespace fs = std::filesystem;

namespace {

constexpr int friends = 50;
constexpr int warmUpSeconds = 5;
constexpr int measuredSeconds = 20;
constexpr const char* frozenBubble = "/usr/games/frozen-bubble";

// CPU time (user and system) of a process in clock ticks, 0 when it is gone.
long long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    return fields.size() > 12 ? std::stoll(fields[11]) + std::stoll(fields[12]) : 0;
}

// Starts `argv` with its own home folder, waits out the warm-up and returns its share of one core (percent)
// over the measured seconds; the process is stopped by its id afterwards.
double idleShare(const std::vector<std::string>& argv, const fs::path& home, const char* screenshot = nullptr) {
    fs::create_directories(home);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(warmUpSeconds));
    // The screen as it idles, to look at (ImageMagick's import of the whole X screen).
    if (screenshot) std::system(("import -window root '" + std::string(screenshot) + "'").c_str());
    const long long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(measuredSeconds));
    const long long after = cpuTicks(pid);
    kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
           measuredSeconds;
}

struct FriendsServer {
    fs::path folder = fs::temp_directory_path() / ("wb-bench-friends-" + std::to_string(getpid()));
    std::unique_ptr<wbserver::Server> server;
    std::string token;  // the game's own Facebook login
    std::string userId;
    std::string error;

    FriendsServer() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        wbserver::ServerConfig config;
        config.database = (folder / "server.sqlite").string();
        config.passwordCost = wbserver::PasswordCost::minimum;
        server = wbserver::Server::start(config, &error);
        if (!server) return;
        if (!server->addDevAccount({"player", "player-secret", "Player", {}}, &error)) return;
        httplib::Client http("127.0.0.1", server->port());
        for (int k = 0; k < friends; ++k) {
            const std::string name = "friend" + std::to_string(k);
            wbserver::DevToken t;
            if (!server->addDevAccount({name, name + "-secret", "Friend" + std::to_string(k), {"player"}}, &error) ||
                !server->issueDevToken("facebook", name, name + "-secret", &t, &error))
                return;
            auto login = http.Post(
                "/Client/LoginWithFacebook",
                nlohmann::json{{"TitleId", "WUMB"}, {"AccessToken", t.accessToken}, {"CreateAccount", true}}.dump(),
                "application/json");
            if (!login || login->status != 200) {
                error = "a friend could not sign in";
                return;
            }
            httplib::Headers auth = {
                {"X-Authorization", nlohmann::json::parse(login->body)["data"]["SessionTicket"].get<std::string>()}};
            http.Post("/Client/UpdatePlayerStatistics", auth,
                      nlohmann::json{{"Statistics", {{{"StatisticName", "Level"}, {"Value", 2 + k}}}}}.dump(),
                      "application/json");
        }
        wbserver::DevToken own;
        if (!server->issueDevToken("facebook", "player", "player-secret", &own, &error)) return;
        token = own.accessToken;
        userId = own.userId;
    }
    ~FriendsServer() {
        if (server) server->stop();
        fs::remove_all(folder);
    }

    // A data folder of the game signed in with Facebook as "player", kept login and all.
    fs::path dataFolder(int round) {
        fs::path dir = folder / ("game-" + std::to_string(round));
        fs::create_directories(dir);
        {
            auto store = wb::SettingsStore::open(dir);
            store->setInt(wb::keys::PlayFabAuthType, static_cast<int>(wb::online::Authtypes::Facebook));
            store->save();
        }
        const fs::path login = dir / "facebook-login.json";
        std::ofstream(login) << nlohmann::json{{"access_token", token}, {"user_id", userId}}.dump();
        fs::permissions(login, fs::perms::owner_read | fs::perms::owner_write);
        return dir;
    }
};

void BM_MapIdleWith50Friends(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no X display: run under Xvfb with DISPLAY set");
        for (auto _ : state) {
        }
        return;
    }
    FriendsServer world;
    if (!world.server || world.token.empty()) {
        state.SkipWithError(("the friends could not be set up: " + world.error).c_str());
        for (auto _ : state) {
        }
        return;
    }
    std::vector<double> game, peer;
    int round = 0;
    for (auto _ : state) {
        for (round = 0; round < 3; ++round) {
            const fs::path data = world.dataFolder(round);
            // WB_FRIENDS_SCREENSHOT=FILE.png: a picture of the first round's screen.
            const char* shot = round == 0 ? std::getenv("WB_FRIENDS_SCREENSHOT") : nullptr;
            game.push_back(idleShare({WB_GAME_EXE, "--data-dir", data.string(), "--server", world.server->baseUrl()},
                                     data / "home", shot));
            if (access(frozenBubble, X_OK) == 0)
                peer.push_back(idleShare({frozenBubble}, world.folder / ("peer-home-" + std::to_string(round))));
        }
    }
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["friends"] = friends;
    state.counters["game_cpu_percent"] = median(game);
    state.counters["frozen_bubble_cpu_percent"] = median(peer);
    state.counters["ratio"] = median(peer) > 0 ? median(game) / median(peer) : 0.0;
    state.SetLabel(peer.empty() ? "no Frozen Bubble to compare with" : "median of 3 rounds");
}

}  // namespace

BENCHMARK(BM_MapIdleWith50Friends)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
