#pragma once
// A headless engine with a player store in a fresh folder, a recorder of everything GameEvent raises or
// calls, and clean static events and hooks before and after each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/shared/game_event.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;

inline void clearGameEventStatics() {
    wb::GameEvent::resetStatics();
}

class RulesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clearGameEventStatics();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ =
            std::filesystem::temp_directory_path() / ("wb-rules-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        store = wb::SettingsStore::open(folder_);
        engine = std::make_unique<wb::Engine>();
        engine->setSettings(store.get());
    }
    void TearDown() override {
        engine.reset();
        clearGameEventStatics();
        store.reset();
        std::filesystem::remove_all(folder_);
    }

    wb::GameEvent& makeGameEvent(const std::string& name = "GameEvent") {
        return engine->createObject(name).addComponent<wb::GameEvent>();
    }

    void runFrames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(kFrame);
    }
    // Runs frames until at least `s` seconds of game time have passed.
    void runSeconds(double s) {
        const double end = engine->time().time + s;
        while (engine->time().time < end) engine->frame(kFrame);
    }

    // Records every event and hook call as a word ("status:Map", "mapState", "enterGame", "nextTurn",
    // "lose", "win", "boosts", "tutorial", "congratulations", "cubs") in the order they happen.
    void recordEverything() {
        wb::GameEvent::OnStatus.add(
            [this](wb::GameState s) { calls.push_back("status:" + std::string(wb::gameStateName(s))); });
        wb::GameEvent::OnMapState.add([this] { calls.push_back("mapState"); });
        wb::GameEvent::OnEnterGame.add([this] { calls.push_back("enterGame"); });
        wb::GameEvent::OnNextTurn.add([this] { calls.push_back("nextTurn"); });
        auto& h = wb::GameEvent::Hooks;
        h.loseAction = [this](wb::GameEvent&) {
            calls.push_back("lose");
            return wb::Routine{};
        };
        h.winAction = [this](wb::GameEvent&) {
            calls.push_back("win");
            return wb::Routine{};
        };
        h.resetBoosts = [this] { calls.push_back("boosts"); };
        h.showTutorial = [this] { calls.push_back("tutorial"); };
        h.showCongratulationsMenu = [this] { calls.push_back("congratulations"); };
        h.resetCubLandings = [this] { calls.push_back("cubs"); };
    }

    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;  // declared before the engine: handlers may record while it shuts down
    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::Engine> engine;

  private:
    std::filesystem::path folder_;
};

}  // namespace wbtest
