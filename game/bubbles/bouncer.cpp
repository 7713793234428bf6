#include "game/bubbles/bouncer.h"

#include "engine/engine.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/shared/game_event.h"
#include "game/bubbles/shot_record.h"

namespace wb {

void bouncer::start() {
    targetPrepare = transform().position();
    if (ShotRecord* m = ShotRecord::Instance()) gameOverBorder = m->gameOverBorder;
}

void bouncer::beginMove(Vec2 target) {
    tempPosition = transform().position();
    targetPrepare = target;
    startBounce = true;
    startTime = object().engine().time().time;
}

void bouncer::bounceToCatapult(Vec2 target) {
    beginMove(target);
    // The bubble may be gone before the tween ends, so the completion goes through a Ref.
    Ref<bouncer> self = this;
    object().engine().tweens().move(object(), target, kMoveSeconds).setEase(Ease::linear).onComplete([self] {
        if (self) self->newBall();
    });
    Square::waitForAnim = false;
}

void bouncer::bounceTo(Vec2 target) {
    beginMove(target);
    const GameState st = GameEvent::currentStatus();
    if (st == GameState::Playing) {
        object().engine().tweens().move(object(), target, kMoveSeconds).setEase(Ease::linear);
    } else if (st == GameState::WinProccess) {
        // WinProccess uses a tiny duration, so the move still goes through the tween system.
        object().engine().tweens().move(object(), target, 0.00001f).setEase(Ease::linear);
    }
}

void bouncer::newBall() {
    if (Ball* b = object().getComponent<Ball>()) b->newBall = true;
    Square::waitForAnim = false;
    if (ShotRecord* m = ShotRecord::Instance()) {
        if (Square* slot = m->boxCatapult.get()) m->checkAimBoost(*slot);
    }
}

void bouncer::checkNextNearestColor(std::vector<Ref<Ball>>& b, int counter) {
    if (Ball* own = object().getComponent<Ball>()) own->checkNextNearestColor(b, counter);
}

}  // namespace wb
