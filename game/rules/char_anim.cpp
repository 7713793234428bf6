#include "game/rules/char_anim.h"

#include "game/shared/game_event.h"

namespace wb {

void CharAnim::onEnable() {
    statusHook_ = GameEvent::OnStatus.subscribe([this](GameState status) { onStatus(status); });
}

void CharAnim::onDisable() {
    statusHook_.reset();
}

void CharAnim::Throw() {
    trigger("Throw");
}

void CharAnim::onStatus(GameState status) {
    switch (status) {
        case GameState::Playing:
            // Playing comes back after shots, so the check avoids sending true again.
            if (!idle_) setIdle(true);
            break;
        case GameState::OutOfMoves:
            setIdle(false);
            break;
        case GameState::WinBanner:
            trigger("Win");
            break;
        default:
            break;
    }
}

void CharAnim::setIdle(bool idle) {
    idle_ = idle;
    if (setIdleFlag) setIdleFlag(idle);
}

void CharAnim::trigger(std::string_view name) {
    if (fireTrigger) fireTrigger(name);
}

}  // namespace wb
