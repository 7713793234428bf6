// A level played by a person in the game's real window, end to end: the game's executable runs in a window
// (the windowed loop of fixed frames, the house ads' banner along the bottom, which widens the level's
// camera), signed in to the real server, on level 1, which opens a card; the pointer is moved and clicked by
// the X server's test extension (xdotool), as a mouse would. The card is closed with its button, the shots
// are aimed by clicks, and the won level's run goes to the server, which plays it again and ranks it. The
// stored run is then watched as a ghost game and plays to the very score the window's game made.
//
// Needs an X display and xdotool (skipped, saying why, without them).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/camera.h"
#include "engine/frame_pacer.h"
#include "engine/settings_store.h"
#include "game/online/level_run.h"
#include "game/online/run_watch.h"
#include "game/progress/profile_keys.h"
#include "game/scenes/game_scene.h"
#include "game/shared/game_event.h"
#include "game/shared/view_strip.h"
#include "online/game_server_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLevel = 1;  // opens a card

struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/wb-window-run.XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
};

nlohmann::json call(const std::string& url, const std::string& ticket, const std::string& name,
                    const nlohmann::json& body) {
    httplib::Client http(url);
    http.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
    auto r = http.Post("/Client/" + name, headers, body.dump(), "application/json");
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

// The output of a shell command (its first line's text), or nothing when it failed.
std::optional<std::string> shell(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    if (::pclose(p) != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The game's executable in a window, its output in a file.
class WindowedGame {
public:
    WindowedGame(const fs::path& folder, const std::vector<std::string>& args) : log_(folder / "game.log") {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<std::string> all = {WB_GAME_BINARY};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~WindowedGame() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    std::string log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::size_t count(const std::string& text) const {
        const std::string all = log();
        std::size_t n = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    // Waits until the log holds `text` at least `times` times (bounded).
    bool waitFor(const std::string& text, std::size_t times = 1, double seconds = 90.0) const {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < until) {
            if (count(text) >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

struct GhostEnd {
    int score = -1;
    uint64_t wonAt = 0;  // the frame of the level on which the win was stored
};

// The ghost game of `run` in a headless game, played until its win menu.
GhostEnd ghostEnd(const wb::online::LevelRun& run) {
    std::unique_ptr<wb::SettingsStore> store = wb::SettingsStore::inMemory();
    store->setInt(wb::keys::Lauched, 1);
    store->setInt(wb::keys::Sound, 0);
    wb::Engine engine;
    engine.setHeadless(true);
    engine.setSettings(store.get());
    wb::registerGameScenes(engine);
    engine.registerScene("map", [](wb::Engine&) {});
    engine.loadSceneNow("map");
    wb::online::RunWatch& watch = wb::online::RunWatch::of(engine);
    wb::FramePacer pacer;
    watch.start(run, "Window");
    int strip = -1;
    GhostEnd end;
    for (int i = 0; i < 60 * 120 && wb::GameEvent::currentStatus() != wb::GameState::WinMenu; ++i) {
        pacer.tick(engine, wb::FramePacer::kFrame);
        if (i == 5 && wb::Camera::main()) strip = wb::framing::levelStripOf(*wb::Camera::main());
        if (end.wonAt == 0 && engine.settings().getInt(wb::keys::score(run.level), -1) >= 0)
            end.wonAt = watch.framesPlayed();
    }
    EXPECT_EQ(strip, run.strip) << "the ghost frames the view as the run's";
    if (wb::GameEvent::currentStatus() == wb::GameState::WinMenu)
        end.score = engine.settings().getInt(wb::keys::score(run.level), -1);
    return end;
}

TEST(WindowedRunE2E, ARunPlayedInTheWindowAboveTheBannerIsRankedAndItsGhostPlaysTheSameScore) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!shell("command -v xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    Folder folder;
    wbtest::ServerProcess server((folder.path / "server.sqlite").string());
    // Replays under the sanitizers take several times their normal CPU.
    server.start({"--run-cpu-seconds", "120"});
    const fs::path runs = folder.path / "runs";
    // A fixed seed: the aims below win the level its bubbles make (another seed may need other shots).
    WindowedGame game(folder.path, {"--server", server.url(), "--level", std::to_string(kLevel), "--seed", "1",
                                    "--data-dir", (folder.path / "data").string(), "--keep-runs", runs.string(),
                                    "--size", "540x960"});
    const std::string window =
        shell("xdotool search --sync --onlyvisible --pid " + std::to_string(game.pid()) + " | head -n 1").value_or("");
    ASSERT_FALSE(window.empty()) << game.log();
    shell("xdotool windowmove " + window + " 0 0");
    auto click = [&](int x, int y) {
        shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
              " click 1");
    };

    // The card opens after the level's banner; its button sits at (540, 1290) of the 1080 x 1920 screen. The
    // game's debug lines name its states (a build without them waits by the clock).
    ASSERT_TRUE(game.waitFor("OnLoginSuccess")) << game.log();
    const bool states = game.waitFor("Game state: Tutorial", 1, 30.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(states ? 700 : 4000));
    click(270, 645);
    if (states) {
        ASSERT_TRUE(game.waitFor("Game state: Playing")) << game.log();
    }
    // Shots across the top rows; each waits for the field to settle (the state back to Playing).
    const int aims[][2] = {{135, 200}, {400, 200}, {270, 150}, {100, 180}, {450, 180}, {200, 160}, {340, 160},
                           {120, 220}, {420, 220}, {270, 200}, {160, 190}, {380, 190}, {230, 170}, {310, 170},
                           {90, 210},  {460, 210}, {270, 230}, {180, 150}, {360, 150}, {270, 180}};
    for (const auto& aim : aims) {
        if (game.count("Game state: WinProccess") > 0 || game.count("is with the server") > 0) break;
        const std::size_t settled = game.count("Game state: Playing");
        click(aim[0], aim[1]);
        if (states) game.waitFor("Game state: Playing", settled + 1, 20.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(states ? 300 : 2000));
    }
    ASSERT_TRUE(game.waitFor("is with the server")) << "the level was not won, or its run not sent:\n" << game.log();

    // What the window's game sent: its run, above the banner, opening with the card's press.
    std::optional<fs::path> kept;
    for (const auto& f : fs::directory_iterator(runs)) kept = f.path();
    ASSERT_TRUE(kept);
    std::ifstream in(*kept);
    const nlohmann::json sent = nlohmann::json::parse(in, nullptr, false);
    const std::optional<wb::online::LevelRun> run = wb::online::runFromJson(sent);
    ASSERT_TRUE(run);
    const int score = sent.value("Score", -1);
    EXPECT_GT(score, 0);
    EXPECT_EQ(run->strip, wb::framing::kBannerStrip);
    EXPECT_EQ(run->screen, (wb::online::RunScreen{0.f, 0.f, 540.f, 960.f}));
    ASSERT_FALSE(run->events.empty());
    EXPECT_TRUE(run->events[0].down);
    EXPECT_NEAR(run->events[0].x, 270.f, 1.f);
    EXPECT_NEAR(run->events[0].y, 645.f, 1.f);

    // The server played it again and ranked it with the window's score.
    const std::string readerTicket =
        call(server.url(), "", "LoginWithCustomID",
             {{"TitleId", "WUMB"}, {"CustomId", "window-reader"}, {"CreateAccount", true}})["data"]["SessionTicket"];
    std::string player;
    int64_t ranked = -1;
    for (int i = 0; i < 900 && ranked < 0; ++i) {
        auto board = call(server.url(), readerTicket, "GetLeaderboard",
                          {{"StatisticName", "Level_1"}, {"StartPosition", 0}, {"MaxResultsCount", 10}});
        for (const auto& entry : board["data"]["Leaderboard"]) {
            player = entry.value("PlayFabId", "");
            ranked = entry.value("StatValue", int64_t{-1});
        }
        if (ranked < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(ranked, score) << game.log();

    // The stored run is the window's, and its ghost plays to the same score.
    auto stored = call(server.url(), readerTicket, "GetLevelRun", {{"Level", kLevel}, {"PlayFabId", player}});
    ASSERT_TRUE(stored["data"].contains("Run")) << stored.dump();
    const std::optional<wb::online::LevelRun> fetched = wb::online::runFromJson(stored["data"]["Run"]);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->events, run->events);
    EXPECT_EQ(fetched->strip, run->strip);
    // The same game, not only the same score: won on the very frame the window's game was.
    const std::string log = game.log();
    const auto at = log.find("won at frame ");
    ASSERT_NE(at, std::string::npos) << log;
    const uint64_t wonAt = std::stoull(log.substr(at + 13));
    const GhostEnd ghost = ghostEnd(*fetched);
    EXPECT_EQ(ghost.score, score);
    EXPECT_EQ(ghost.wonAt, wonAt);
}

}  // namespace
