#include "game/rules/level_rules.h"

#include "engine/engine.h"
#include "engine/event.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/progress/profile_keys.h"
#include "game/shared/game_event.h"
#include "game/rules/level_end.h"
#include "game/rules/score.h"
#include "game/rules/targets.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

// Created on first use, and the reference stays valid, so winAction may keep it across its waits.
LevelRulesHooks& levelRulesHooks() {
    static LevelRulesHooks hooks;
    return hooks;
}

void installLevelRules() {
    ShotHooks::flyToTarget = [](Ball& b) { return flyToTarget(b); };
    ShotHooks::topTargetRemoved = [](Ball& b) { countTopTarget(b); };
    ShotHooks::levelEndRule = [] { evaluateLevelEnd(); };
    ShotHooks::updateProgress = [] { updateProgress(); };
    ShotHooks::showPerfect = [] { showPerfect(); };
    ShotHooks::comboChanged = [](int value) { playComboSound(value); };

    GameStateHooks& h = GameEvent::Hooks;
    h.loseAction = [](GameEvent& ge) { return loseAction(ge); };
    h.winAction = [](GameEvent& ge) { return winAction(ge); };
    h.resetCubLandings = [] { Cub::ReSet(); };

    // Looks up the controller on every call; without one the level has 0 stars.
    LevelData::services.stars = [] {
        const mainscript* m = mainscript::Instance();
        return m ? m->stars : 0;
    };
}

}  // namespace wb
