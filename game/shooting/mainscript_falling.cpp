// mainscript: the alone-bubble pass that ends every shot: drops the clusters that no longer hang from the
// top, re-registers the cells, refits the field, waits for running effects and returns to play.
#include <algorithm>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/object_pool.h"
#include "game/field/creator_ball.h"
#include "game/shared/game_event.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

void mainscript::SeekAndDestroyAloneBall() {
    // A pass that has not looked at the field yet will see it as it is now: a chain of power-ups asks
    // for many passes in a few frames, and one of them is enough until its search starts.
    if (alonePassWaiting_) return;
    startRoutine(aloneBallPass());
}

void mainscript::addToControlArray(const std::vector<Ref<Ball>>& b) {
    for (const Ref<Ball>& r : b) {
        const Ball* ball = r.get();
        if (controlSet_.insert(ball).second) controlArray.push_back(r);
    }
}

Routine mainscript::aloneBallPass() {
    Engine& e = object().engine();
    newBall2.reset();
    alonePassWaiting_ = true;
    co_await seconds(std::max(static_cast<double>(countOfPreparedToDestroy) / 500.0, 0.0001));
    alonePassWaiting_ = false;

    connectNearBallsGlobal();
    controlArray.clear();
    controlSet_.clear();
    std::vector<Ref<Ball>> working;
    Ball::newSupportSearch();
    std::vector<Ref<Object>> tagged;
    for (Object* o : fieldBubbles(e)) tagged.emplace_back(o);
    for (const Ref<Object>& ref : tagged) {
        Object* o = ref.get();
        if (!o) continue;
        Ball* b = o->getComponent<Ball>();
        if (!b || inControlArray(b) || b->nearBalls.size() > 6 || b->falling || b->enabled()) continue;
        b->checkNearestBall(working);
        if (!working.empty()) FallBalls(working);
    }

    startRoutine(getBallsForMesh());
    if (wb::creatorBall* c = creatorBall.get()) c->MoveLevelDown();
    co_await endOfFrame();
    if (anyWaitForDestroy()) co_await until([] { return !anyWaitForDestroy(); });

    newBall.reset();
    if (GameEvent::currentStatus() == GameState::BlockedGame) GameEvent::changeStatus(GameState::Playing);
    SetColorsForNewBall();
    if (bonusScoreCounter > 10 && Random::global().range(0, 9) >= 5) {
        if (ShotHooks::showPerfect) {
            ShotHooks::showPerfect();
        } else if (Object* p = perfect.get()) {
            p->setActive(true);
        }
    }
    PopUpBonusScore(bonusScoreCounter);
    destroryColorList.clear();
    bonusScoreCounter = 0;
}

void mainscript::FallBalls(const std::vector<Ref<Ball>>& b) {
    bounceCounter = 0;
    // A drop can hand hundreds of bubbles at once: membership of destroyingBalls is looked up in a set.
    std::unordered_set<const Ball*> listed;
    for (const Ref<Ball>& r : destroyingBalls) listed.insert(r.get());
    for (const Ref<Ball>& r : b) {
        Ball* ball = r.get();
        if (!ball) continue;
        if (listed.insert(ball).second) destroyingBalls.emplace_back(ball);
        if (!ball->destroyed) {
            ++bonusScoreCounter;
            ball->StartFall();
        }
    }
}

}  // namespace wb
