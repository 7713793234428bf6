#pragma once
// The whole game headless: both scenes registered as the application registers them, a fresh player store
// in a scratch folder, offscreen graphics of 540 x 960 so the interface has a layout, and helpers that press
// interface elements and keys through the engine's input queue as a player would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/scenes/game_scene.h"
#include "game/scenes/map_scene.h"
#include "game/shooting/mainscript.h"
#include "game/shared/remote_settings.h"
#include "game/ui/menu_manager.h"
#include "support/game_statics.h"
#include "tools/bot/bot.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

class GameFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearGameStatics();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder = std::filesystem::temp_directory_path() / ("wb-scenes-" + std::to_string(getpid()) + "-" + name);
        // WB_FLOW_DIR: the store lives there and stays (tools/flow/kill_check kills the run and reads it).
        if (const char* keep = std::getenv("WB_FLOW_DIR")) {
            folder = keep;
            keepFolder = true;
        }
        std::filesystem::remove_all(folder);
        openStore();
        engine = std::make_unique<wb::Engine>();
        engine->setHeadless(true);
        engine->setSettings(store.get());
        wb::GraphicsOptions o;
        o.width = static_cast<int>(surfaceSize().x);
        o.height = static_cast<int>(surfaceSize().y);
        auto g = wb::makeHeadlessGraphics(*engine, o);
        ASSERT_TRUE(g.ok()) << g.error();
        graphics = *g;
        wb::registerGameScenes(*engine);
        wb::registerMapScene(*engine);
    }
    // The offscreen window's size in pixels.
    virtual wb::Vec2 surfaceSize() const { return {540.f, 960.f}; }
    void TearDown() override {
        engine.reset();
        clearGameStatics();
        store.reset();
        if (!keepFolder) std::filesystem::remove_all(folder);
    }
    // What the player has been shown as saved, one line per step, written to the kept folder's "journal"
    // and flushed to the disk before the run goes on.
    void journal(const std::string& line) {
        if (!keepFolder) return;
        FILE* f = std::fopen((folder / "journal").c_str(), "a");
        if (!f) return;
        std::fprintf(f, "%s\n", line.c_str());
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    void openStore() { store = wb::SettingsStore::open(folder); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kFrame);
    }
    void runSeconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }
    std::string scene() const { return engine->activeSceneName(); }
    wb::GameState state() const { return wb::GameEvent::currentStatus(); }

    // The object at `path` ("Canvas/MenuPlay/Panel/Play"), active or not.
    wb::Object* at(const std::string& path) {
        const auto slash = path.find('/');
        wb::Object* root = engine->find(path.substr(0, slash), true);
        if (!root || slash == std::string::npos) return root;
        return root->findChild(path.substr(slash + 1));
    }
    bool open(const std::string& path) {
        wb::Object* o = at(path);
        return o && o->activeInHierarchy();
    }
    wb::Vec2 centreOf(const std::string& path) {
        wb::Object* o = at(path);
        EXPECT_NE(o, nullptr) << path;
        if (!o) return {};
        const wb::Rect r = o->getComponent<wb::RectTransform>()->screenRect();
        return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    }
    // A tap: press, a frame, release, two frames (a scene load asked for by the button happens in them).
    void tapScreen(wb::Vec2 p) {
        engine->input().queue({wb::InputEvent::Type::pointerMove, p});
        engine->input().queue({wb::InputEvent::Type::pointerDown, p});
        frames(1);
        engine->input().queue({wb::InputEvent::Type::pointerUp, p});
        frames(2);
    }
    void tap(const std::string& path) {
        ASSERT_TRUE(open(path)) << path << " is not on screen";
        tapScreen(centreOf(path));
    }
    void key(wb::Key k) {
        engine->input().queue({wb::InputEvent::Type::keyDown, {}, k});
        frames(1);
        engine->input().queue({wb::InputEvent::Type::keyUp, {}, k});
        frames(1);
    }
    // Frames until `done` holds, at most `seconds` of game time; true when it held.
    template <class F>
    bool runUntil(F done, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0); ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    // When the launcher is ready, one shot aimed as the level bot aims it: a press, six frames held, the
    // release (applied on the next frame). `seed` moves on with every shot.
    void shootWhenReady(uint64_t& seed) {
        wb::mainscript* m = wb::mainscript::Instance();
        if (!m || !m->readyToShoot() || wb::LevelData::LimitAmount() <= 0.f) return;
        if (std::optional<wb::Vec2> aim = wb::bot::aimPoint(seed++)) {
            engine->input().queue({wb::InputEvent::Type::pointerMove, *aim});
            engine->input().queue({wb::InputEvent::Type::pointerDown, *aim});
            frames(6);
            engine->input().queue({wb::InputEvent::Type::pointerUp, *aim});
        }
    }

    int stored(std::string_view key, int def = 0) const { return store->getInt(key, def); }

    std::filesystem::path folder;
    bool keepFolder = false;
    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::Engine> engine;
    wb::Graphics* graphics = nullptr;
};

}  // namespace wbtest
