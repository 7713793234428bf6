/*
 * Moves a bubble by tween and records where, when and to what target each move began. A move into
 * the launch slot ends in newBall(), which marks the Ball as ready and checks the slot for an aim
 * boost; other moves just end. Match growth is handed to the Ball on the same object.
 */
#include "game/bubbles/bouncer.h"

#include "engine/engine.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/rules/game_event.h"
#include "game/shooting/launcher_slot.h"
#include "game/shooting/mainscript.h"

namespace wb {

void bouncer::start() {
    targetPrepare = transform().position();
    if (mainscript* m = mainscript::Instance()) gameOverBorder = m->gameOverBorder;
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
    if (mainscript* m = mainscript::Instance()) {
        if (Square* slot = m->boxCatapult.get()) CheckAimBoost(*slot);
    }
}

void bouncer::checkNextNearestColor(std::vector<Ref<Ball>>& b, int counter) {
    if (Ball* own = object().getComponent<Ball>()) own->checkNextNearestColor(b, counter);
}

}  // namespace wb
