#pragma once
// A level scene for menu tests: a headless engine over a fresh player store, a scene "game" holding the
// state object, a profile and the level's popups and score strip, and a scene "map" that only counts its
// loads. Static events and hooks are cleared before and after each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/shared/remote_settings.h"
#include "game/ui/level_hud.h"
#include "game/ui/level_popups.h"
#include "game/ui/menu_manager.h"
#include "support/game_statics.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

class LevelMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearGameStatics();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder_ = std::filesystem::temp_directory_path() / ("wb-ui-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        store = wb::SettingsStore::open(folder_);
        // A returning player: the profile exists.
        store->setInt(wb::keys::Lauched, 1);
        store->setInt(wb::keys::Lifes, 3);
        store->setInt(wb::keys::Gems, 20);
        store->setInt(wb::keys::OpenLevel, 4);
        store->save();
        settings.FailedCost = 12;
        settings.ExtraFailedMoves = 5;
        wb::InitScript::services.gameSettings = [this]() -> const wb::GameSettings& { return settings; };
        wb::MenuManager::Hooks.playSound = [this](const std::string& clip) { sounds.push_back(clip); };
        engine = std::make_unique<wb::Engine>();
        engine->setSettings(store.get());
        engine->registerScene("game", [this](wb::Engine& e) { buildLevel(e); });
        engine->registerScene("map", [this](wb::Engine& e) {
            ++mapLoads;
            e.createObject("MapRoot");
        });
    }
    void TearDown() override {
        engine.reset();
        clearGameStatics();
        store.reset();
        std::filesystem::remove_all(folder_);
    }

    // The level scene as the game builds it, without the field.
    virtual void buildLevel(wb::Engine& e) {
        ++gameLoads;
        e.createObject("GameEvent").addComponent<wb::GameEvent>();
        e.createObject("InitScript").addComponent<wb::InitScript>();
        wb::Object& canvas = e.createObject("Canvas");
        menus = &wb::buildLevelPopups(e, canvas);
        hud = &wb::buildLevelHud(e, e.createObject("CanvasScore"));
    }

    void enterLevel() {
        engine->loadSceneNow("game");
        frames(1);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kFrame);
    }
    void runSeconds(double s) {
        const double end = engine->time().time + s;
        while (engine->time().time < end) engine->frame(kFrame);
    }
    void setState(wb::GameState s) { wb::GameEvent::changeStatus(s); }
    wb::GameState state() const { return wb::GameEvent::currentStatus(); }

    wb::Object& popup(const std::string& name) {
        wb::Object* canvas = engine->find("Canvas");
        EXPECT_NE(canvas, nullptr);
        wb::Object* p = canvas ? canvas->findChild(name) : nullptr;
        EXPECT_NE(p, nullptr) << "no popup " << name;
        return *p;
    }
    // The names of the popups under "Canvas" that are open.
    std::vector<std::string> openPopups() {
        std::vector<std::string> out;
        if (wb::Object* canvas = engine->find("Canvas")) {
            for (wb::Object* c : canvas->children()) {
                if (c->activeSelf()) out.push_back(c->name());
            }
        }
        return out;
    }

    std::vector<std::string> sounds;  // before the engine: handlers may record while it shuts down
    wb::GameSettings settings;
    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::Engine> engine;
    wb::MenuManager* menus = nullptr;
    wb::LevelHud* hud = nullptr;
    int gameLoads = 0, mapLoads = 0;

  private:
    std::filesystem::path folder_;
};

}  // namespace wbtest
