// mainscript: the batch destroy of a matched group, single destroys, score popups.
#include <algorithm>

#include "engine/engine.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/shared/visuals.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/sound_base.h"

namespace wb {

void mainscript::addDestroying(Ball& b) {
    if (!findInArray(destroyingBalls, &b)) destroyingBalls.emplace_back(&b);
}

void mainscript::destroyBallsArray(std::vector<Ref<Ball>> b, float /*speed*/, bool byPower,
                                   std::function<void()> callback) {
    startRoutine(batchDestroy(std::move(b), byPower, std::move(callback)));
}

Routine mainscript::batchDestroy(std::vector<Ref<Ball>> b, bool byPower, std::function<void()> callback) {
    // Bubbles handed to an earlier batch of the same shot are never destroyed twice.
    std::vector<Ref<Ball>> mine;
    for (const Ref<Ball>& r : b) {
        Ball* ball = r.get();
        // Checking mine as well drops repeats within the list passed in: A, B, A gives A, B.
        if (findInArray(mine, ball) || findInArray(destroryColorList, ball)) continue;
        mine.push_back(r);
        destroryColorList.push_back(r);
    }
    bounceCounter = 0;
    int soundCounter = 0;
    for (const Ref<Ball>& r : mine) {
        Ball* ball = r.get();
        if (!ball) continue;
        addDestroying(*ball);
        // Sounds on every sixth bubble, so a batch of 13 plays two, at the 6th and the 12th.
        if (++soundCounter % 6 == 0) {
            playSoundElement(&SoundBase::combo, static_cast<std::size_t>(Random::global().range(0, 3)));
        }
        co_await seconds(0.0001);
        if (bonusScoreOn) ++bonusScoreCounter;
        // The handle is read again because the bubble may have gone during the wait above.
        if (Ball* still = r.get()) still->destroy(byPower, nullptr, {});
    }
    // A batch left with no bubbles of its own never calls back, so a caller that waits on the
    // callback must filter out claimed bubbles first, as fireRing and lineEffect do.
    if (!mine.empty() && callback) callback();
}

void mainscript::DestroySingle(Object& obj, float /*speed*/) {
    bounceCounter = 0;
    if (obj.compareTag("light")) {
        playSound(&SoundBase::spark);
        // DestroyLine gathers the row before it returns, so the line is found while this bubble is
        // still in place.
        DestroyLine(obj.getComponent<Ball>(), false, {});
    }
    if (Ball* b = obj.getComponent<Ball>()) b->destroy(false, nullptr, {});
}

void mainscript::PopupScore(int value, Vec2 pos, Color color, bool bonus) {
    // Points count even when popups are switched off.
    score += value;
    if (!showPopupScores) return;
    // The bonus label's pill is made from its template when the scene has one; it fades and goes with the
    // label's text (the presentation seam).
    if (popupScore) {
        Object& label = object().engine().instantiate(*popupScore, pos, 0.f);
        if (Object* canvas = object().engine().find("CanvasScore")) label.setParent(canvas, true);
        label.transform().setLocalScale({1.f, 1.f});
        fadeWithScoreLabel(label);
    }
    showScorePopup(pos, value, color, bonus);
}

void mainscript::PopUpBonusScore(int scoreCounter) {
    // A count of 9 pays nothing, while 12 pays 120.
    if (scoreCounter < 10) return;
    PopupScore(scoreCounter * 10, {0.f, 0.f}, Color::rgb(255, 0, 0), true);
}

void mainscript::destroyAllballs() {
    Object* container = Balls.get();
    if (!container) return;
    // Handles are gathered first, so destroying a bubble cannot disturb the walk over the
    // children.
    std::vector<Ref<Ball>> all;
    for (Object* child : container->children()) {
        if (child->isDestroyed() || child->compareTag("centerball")) continue;
        if (Ball* b = child->getComponent<Ball>()) all.emplace_back(b);
    }
    for (const Ref<Ball>& r : all) {
        if (r) r->destroy(false, nullptr, {});
    }
}

}  // namespace wb
