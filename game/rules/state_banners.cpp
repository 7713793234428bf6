#include "game/rules/state_banners.h"

#include "engine/object.h"
#include "game/shared/game_event.h"

namespace wb {

void PreTutorial::onEnable() {
    if (GameEvent::Hooks.playSwish) GameEvent::Hooks.playSwish(0);
}

void PreTutorial::Stop() {
    if (GameEvent::Hooks.playSwish) GameEvent::Hooks.playSwish(1);
    GameEvent::changeStatus(GameState::Tutorial);
    object().setActive(false);
}

void PreWinBanner::Stop() {
    GameEvent::changeStatus(GameState::WinMenu);
}

}  // namespace wb
