// Wumbleton: command line, window or headless graphics, and the main loop.
//
// Windowed, the loop runs on real frame time (clamped at 0.1 s) with vertical sync, and idles on a still
// screen: when the last frame drew nothing and nothing animates, it sleeps until an input event arrives or
// a short timeout passes (routines waiting on time are then checked again). Headless, every frame is 1/60 s
// and the loop never sleeps.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <chrono>
#include <iostream>
#include <thread>

#include "app/demo_scene.h"
#include "app/editor_check.h"
#include "app/online_start.h"
#include "app/services_start.h"
#include "app/options.h"
#include "app/save_notice.h"
#include "app/window_memory.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/online/online_setup.h"
#include "game/shared/game_event.h"
#include "game/rules/level_end.h"
#include "tools/bot/bot.h"
#include "game/scenes/field_state.h"
#include "game/scenes/editor_scene.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/map_scene.h"
#include "game/ui/dev_panel.h"
#include "game/ui/music_player.h"

namespace {

constexpr float kHeadlessFrame = 1.f / 60.f;
constexpr float kMaxFrame = 0.1f;
constexpr double kMinFrameSeconds = 1.0 / 60.0;  // cap for renderers without vertical sync
constexpr double kIdleWithRoutines = 0.05;       // routines may be waiting on time: look again soon
constexpr double kIdleQuiet = 0.5;

// The first scene: the one asked for, else the map when there is one, else the game.
std::string firstScene(const wb::app::Options& opts, wb::Engine& engine) {
    if (opts.scene) return *opts.scene;
    if (opts.edit) return "editor";
    if (engine.hasScene("map") && !opts.level) return "map";
    return "game";
}

// --autoplay, --record FILE and --replay FILE: the bot plays headless and prints one JSON line.
int runBot(const wb::app::Options& opts) {
    wb::bot::BotCommand c;
    c.mode = opts.replay ? wb::bot::BotCommand::Mode::replay
                         : (opts.record ? wb::bot::BotCommand::Mode::record : wb::bot::BotCommand::Mode::autoplay);
    c.level = opts.level.value_or(1);
    c.seed = opts.seed.value_or(1);
    if (opts.maxFrames) c.maxFrames = static_cast<uint64_t>(*opts.maxFrames);
    c.file = opts.replay ? *opts.replay : opts.record.value_or("");
    c.screenshot = opts.screenshot.value_or("");
    c.dataDir = opts.dataDir.value_or("");
    return wb::bot::runBotCommand(c);
}

int run(const wb::app::Options& opts) {
    const std::filesystem::path dataFolder =
        opts.dataDir ? std::filesystem::path(*opts.dataDir) : wb::SettingsStore::defaultFolder();
    std::unique_ptr<wb::SettingsStore> store = wb::SettingsStore::open(dataFolder);
    if (opts.seed) wb::Random::global().seed(*opts.seed);

    wb::Engine engine;
    wb::logInfo(wb::str("content from ", engine.resources().contentDir().string()));
    engine.setHeadless(opts.headless);
    engine.setSettings(store.get());
    // A level asked for that has no level file is an error before any window opens.
    if (opts.level) {
        if (auto text = engine.resources().readText(wb::LevelData::levelPath(*opts.level)); !text) {
            std::cerr << "wumbleton: level " << *opts.level << " cannot be played: "
                      << wb::LevelData::levelPath(*opts.level) << ": level file " << text.error() << "\n";
            return 1;
        }
    }
    wb::GraphicsOptions go = wb::app::windowOptions(opts, *store);
    go.renderer = opts.renderer == wb::app::RendererChoice::software      ? wb::GraphicsOptions::Renderer::software
                  : opts.renderer == wb::app::RendererChoice::accelerated ? wb::GraphicsOptions::Renderer::accelerated
                                                                          : wb::GraphicsOptions::Renderer::automatic;
    auto graphics = opts.headless ? wb::makeHeadlessGraphics(engine, go) : wb::makeWindowGraphics(engine, go);
    if (!graphics) {
        std::cerr << "wumbleton: " << graphics.error() << "\n";
        return 1;
    }
    wb::Graphics& g = **graphics;

    wb::app::registerDemoScene(engine);
    wb::registerGameScenes(engine);
    wb::registerMapScene(engine);
    wb::registerEditorScene(engine, opts.edit.value_or(0));
    wb::app::installEditorCheck();
    wb::DevPanel::enabled = opts.dev;
    // The level to open: the one asked for, else (without a map) the next level not yet won.
    if (opts.level || !engine.hasScene("map")) {
        store->setInt("OpenLevel", opts.level ? *opts.level : wb::nextLevelToPlay(engine));
        store->save();
    }
    std::string scene = firstScene(opts, engine);
    // A level asked for with no life left: the map opens with the lives popup instead.
    if (scene == "game" && opts.level && engine.hasScene("map")) scene = wb::sceneForRequestedLevel(*store);
    if (!engine.hasScene(scene)) {
        std::cerr << "wumbleton: there is no scene named \"" << scene << "\"\n";
        return 2;
    }
    // Online objects are kept across scene loads; they sign in on the first frame.
    // The level editor works offline: no sign-in, no services over it.
    std::unique_ptr<wb::app::OnlineRun> online =
        opts.edit ? nullptr : wb::app::startOnline(opts, engine, *store, dataFolder);
    // Ads, analytics, remote values, news and the rating prompt (kept objects and hooks).
    std::unique_ptr<wb::app::ServicesRun> services =
        opts.edit ? nullptr : wb::app::startServices(engine, *store, online ? online->session.get() : nullptr);
    wb::app::SaveNotice::install(engine);
    engine.loadSceneNow(scene);
    wb::ensureMusicPlayer(engine);  // kept across loads; the track follows the scene

    long long frames = opts.frames.value_or(opts.screenshot ? 1 : -1);
    long long done = 0;
    if (opts.headless) {
        while (!engine.quitRequested() && (frames < 0 || done < frames)) {
            engine.frame(kHeadlessFrame);
            wb::online::settleRequests(engine);  // headless runs see every answer on the next frame
            ++done;
        }
    } else {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        // The window's size and full-screen state are stored once they have stood still for a second.
        auto windowSeen = g.windowState();
        auto windowChanged = last;
        while (!engine.quitRequested() && (frames < 0 || done < frames)) {
            auto start = Clock::now();
            if (auto now = g.windowState(); now != windowSeen) {
                windowSeen = now;
                windowChanged = start;
            } else if (now && windowChanged != Clock::time_point{} && start - windowChanged > std::chrono::seconds(1)) {
                wb::app::rememberWindow(*store, opts, *now);
                windowChanged = {};
            }
            float dt = std::clamp(std::chrono::duration<float>(start - last).count(), 0.f, kMaxFrame);
            last = start;
            engine.frame(dt);
            ++done;
            // A run of a counted number of frames keeps the frame pace even on a still screen; sleeping
            // until input would stretch `--frames N` to minutes.
            if (g.animating() || frames >= 0) {
                double spent = std::chrono::duration<double>(Clock::now() - start).count();
                if (spent < kMinFrameSeconds) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(kMinFrameSeconds - spent));
                }
            } else {
                // Sleep until input, or until the next routine waiting on time is due.
                const auto& sched = engine.scheduler();
                double wait = sched.hasPollingWaits() ? kIdleWithRoutines : kIdleQuiet;
                wait = std::clamp(sched.nextWakeTime() - engine.time().time, 0.0, wait);
                g.waitForEvents(wait);
            }
        }
    }
    if (auto w = g.windowState()) wb::app::rememberWindow(*store, opts, *w);
    wb::logDebug(wb::str(done, " frames run, ", g.framesDrawn(), " drawn"));
    // Changes the disk refused during play are tried once more; what is still not saved is said.
    const bool unsaved = store->saveAtExit().has_value();
    if (opts.dumpState) {
        nlohmann::json state = wb::dumpFieldState();
        state["state"] = wb::gameStateName(wb::GameEvent::currentStatus());
        state["scene"] = engine.activeSceneName();
        // Frames run, drawn, and marked as changed yet the same picture (so not drawn).
        state["frames"] = {{"run", done}, {"drawn", g.framesDrawn()}, {"unchanged", g.framesUnchanged()}};
        std::cout << state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    if (opts.screenshot) {
        auto saved = g.saveScreenshot(*opts.screenshot);
        if (!saved) {
            std::cerr << "wumbleton: " << saved.error() << "\n";
            return 1;
        }
        wb::logInfo(wb::str("screenshot written to ", *opts.screenshot));
    }
    return unsaved ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    wb::app::ParseResult parsed = wb::app::parseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "wumbleton: " << parsed.error << "\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << wb::app::usage();
        return 0;
    }
    const wb::app::Options& o = parsed.options;
    if (o.autoplay || o.record || o.replay) return runBot(o);
    return run(o);
}
