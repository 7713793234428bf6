#pragma once
// Scenario tests of the level rules: the scene "game" built headless on a shipped level, with the rules
// installed by the scene, a temporary player store, and every static slot the rules touch cleaned before
// and after each test.
#include <string>
#include <vector>

#include "field/field_support.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "game/rules/level_rules.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/remote_settings.h"

namespace wbtest {

inline void clearRulesStatics() {
    wb::ShotHooks::reset();
    wb::GameEvent::resetStatics();
    wb::levelRulesHooks() = {};
    wb::RemoteSettings::Instance().reset();
    wb::InitScript::resetClassState();
    wb::mainscript::score = 0;
}

class LevelTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        clearRulesStatics();
        savedProfileServices_ = wb::InitScript::services;
        wb::registerGameScenes(engine);
    }
    void TearDown() override {
        clearRulesStatics();
        wb::InitScript::services = savedProfileServices_;
        FieldTest::TearDown();
    }

    // Opens the scene "game" on `level` and runs until the state is Playing (the player closes the
    // tutorial of level 1 at once).
    void open(int level) {
        store_->setInt("OpenLevel", level);
        engine.loadSceneNow("game");
        m = wb::mainscript::Instance();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(runUntil(
            [] {
                if (state() == wb::GameState::Tutorial) wb::GameEvent::changeStatus(wb::GameState::Playing);
                return state() == wb::GameState::Playing && !wb::Engine::current().find("PrePlayBanner");
            },
            10.0))
            << stateName();
    }

    static wb::GameState state() { return wb::GameEvent::currentStatus(); }
    static std::string stateName() { return std::string(wb::gameStateName(state())); }

    // Runs frames until `done` holds or `limit` seconds of game time have passed; true when it held.
    template <class F>
    bool runUntil(F done, double limit) {
        const double end = engine.time().time + limit;
        while (!done()) {
            if (engine.time().time >= end) return false;
            engine.frame(kFrame);
        }
        return true;
    }
    void runSeconds(double s) {
        const double end = engine.time().time + s;
        while (engine.time().time < end) engine.frame(kFrame);
    }

    // The goal counter full and the first star reached: the goal is complete.
    void completeGoal() {
        wb::LevelData::AddTargetCount(wb::LevelData::GetTotalTargetCount() - wb::LevelData::GetTargetCount());
        wb::mainscript::score = std::max(wb::mainscript::score, wb::LevelData::star1);
    }

    std::vector<wb::Ball*> fieldBubbles() {
        std::vector<wb::Ball*> out;
        for (wb::Object* o : engine.find("-Ball")->children()) {
            if (auto* b = o->getComponent<wb::Ball>()) out.push_back(b);
        }
        return out;
    }

    wb::mainscript* m = nullptr;

private:
    wb::ProfileServices savedProfileServices_;
};

}  // namespace wbtest
