#include "game/shooting/launcher_slot.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/shooting/aim_input.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

namespace {
constexpr int kLaunchOrderStep = 10;  // the launch bubble draws this many steps in front

// Null stands for an unset slot, an object without a Square and an empty Square alike, so callers
// need one test.
Ball* occupant(const Ref<Object>& slot) {
    if (!slot) return nullptr;
    Square* s = slot->getComponent<Square>();
    return s ? s->Busy() : nullptr;
}
Square* squareOf(const Ref<Object>& slot) {
    return slot ? slot->getComponent<Square>() : nullptr;
}
bool playingOrTarget2(GameState s) {
    return s == GameState::Playing || s == GameState::WaitForTarget2;
}
}  // namespace

Square* LauncherSlot::square() const {
    return object().getComponent<Square>();
}

void LauncherSlot::start() {
    const std::string& n = object().name();
    kind_ = n == "boxSecond" ? Kind::second : n == "boxFirst" ? Kind::first : Kind::catapult;
}

void LauncherSlot::update() {
    Square* self = square();
    mainscript* m = mainscript::Instance();
    // A swap registers both bubbles in their new slots before they have travelled there. Without
    // this pause the distance test below could release the one still on its way to "boxSecond".
    if (!self || !m || Square::waitForAnim) return;
    const GameState st = GameEvent::currentStatus();
    const float moves = LevelData::LimitAmount();
    Ball* held = self->Busy();

    if (!held) {
        switch (kind_) {
            case Kind::catapult: {
                Ball* next = occupant(self->boxSecond);
                if (!next || st != GameState::Playing) break;
                if (bouncer* bo = next->object().getComponent<bouncer>())
                    bo->bounceToCatapult(transform().position());
                m->lauchingBall = next;
                // The step is added to the current order, so a bubble drawn at 1 moves to 11.
                setSpriteOrder(next->object(), spriteOrder(next->object()) + kLaunchOrderStep);
                self->setOccupantDirect(next);
                hideAimBoostEffect();
                // Until this runs, the bubble belongs to two slots. Emptying "boxSecond" is also
                // what lets it refill.
                if (Square* second = squareOf(self->boxSecond)) second->Busy(nullptr);
                // Must follow the hand-over: it reads the bubble now in "boxCatapult" and
                // recolours it if its colour has left the field.
                m->SetColorsForNewBall();
                if (creatorBall* c = creatorBall::Instance.get()) c->OffGridColliders();
                break;
            }
            case Kind::second: {
                if (ShotHooks::isExtraSwitch()) {
                    Ball* third = occupant(self->boxFirst);
                    if (!third) break;
                    if (bouncer* bo = third->object().getComponent<bouncer>())
                        bo->bounceTo(transform().position());
                    self->Busy(third);
                    if (Square* first = squareOf(self->boxFirst)) first->Busy(nullptr);
                    setSpriteOrder(third->object(), 1);
                    break;
                }
                // While playing, the bubble in "boxCatapult" accounts for one move, so 2 moves
                // left still create a next bubble and 1 does not. In the win and banner states one
                // move is enough.
                const bool create =
                    (playingOrTarget2(st) && moves > 1.f) ||
                    ((st == GameState::WinProccess || st == GameState::PrePlayBanner) && moves > 0.f);
                if (create) {
                    if (Ball* b = m->createFirstBall(transform().position())) {
                        self->Busy(b);
                        b->NotSorting = true;
                    }
                }
                break;
            }
            case Kind::first: {
                if (!ShotHooks::isExtraSwitch()) break;
                // The flag makes this a one-time step: the slot's first child is switched on the
                // first time the boost is seen with the slot empty.
                if (!self->enabledWheel) {
                    self->enabledWheel = true;
                    if (!object().children().empty()) object().children().front()->setActive(true);
                }
                // Two moves are already covered by the other slots, so a third bubble needs at
                // least 3 while playing.
                const bool create =
                    (playingOrTarget2(st) && moves > 2.f) || (st == GameState::WinProccess && moves > 0.f);
                if (create) {
                    if (Ball* b = m->createFirstBall(transform().position())) {
                        self->Busy(b);
                        b->NotSorting = true;
                        setSpriteOrder(b->object(), 2);
                    }
                }
                break;
            }
        }
        return;
    }

    // The two waiting slots release by distance: a bubble 1.5 units away is dropped by "boxSecond"
    // but still held by "boxFirst".
    const float d = Vec2::distance(held->transform().position(), transform().position());
    switch (kind_) {
        case Kind::catapult:
            // Launched, the shot is no longer the launcher's, even when it came to rest within the frame
            // it left (a bubble hanging right over the launcher): a held shot would stop the next bubble.
            if (held->setTarget || held->launched) self->Busy(nullptr);
            break;
        case Kind::first:
            if (d > kFirstReleaseDistance) self->Busy(nullptr);
            break;
        case Kind::second:
            if (d > kSecondReleaseDistance) self->Busy(nullptr);
            break;
    }
}

void CheckAimBoost(Square& slot) {
    if (slot.object().name() != "boxCatapult") return;
    if (Object* fx = slot.aim_boost_effect.get(); fx && ShotHooks::isAimBoost()) fx->setActive(true);
}

void hideAimBoostEffect() {
    mainscript* m = mainscript::Instance();
    if (!m || !m->boxCatapult) return;
    if (Object* fx = m->boxCatapult->aim_boost_effect.get()) fx->setActive(false);
}

void ChangeButton::update() {
    Input& in = object().engine().input();
    const bool tapped = in.pointerPressed() &&
                        Vec2::distance(screenToWorld(in.pointerPosition()), transform().position()) <= radius;
    // A swap requested through levelAim needs no tap on the target, but passes the same state and
    // move checks.
    if (!tapped && !levelAim(object().engine()).swap) return;
    mainscript* m = mainscript::Instance();
    if (m && GameEvent::currentStatus() == GameState::Playing && LevelData::LimitAmount() > 1.f)
        m->ChangeBoost();
}

// D must not be empty, because a failed key lookup falls back to its first entry. With colours A,
// B, C and Q holding A, B, draws repeat until C comes up; Q then becomes B, C.
ItemColor pickLauncherColor(const std::map<int, ItemColor>& D, std::deque<ItemColor>& Q) {
    auto draw = [&D] {
        const int key = Random::global().range(0, static_cast<int>(D.size()) - 1);
        auto it = D.find(key);
        return it != D.end() ? it->second : D.begin()->second;
    };
    ItemColor c = draw();
    const std::size_t m = D.size() > 2 ? 2 : 1;
    // When the field shrinks from three colours to two, Q may still hold both. Dropping the oldest
    // leaves one colour that can pass the test below.
    if (Q.size() > m) Q.pop_front();
    for (int tries = 0; tries < 20; ++tries) {
        if (D.size() == 1) return c;
        if (std::find(Q.begin(), Q.end(), c) == Q.end()) {
            if (Q.size() >= m) Q.pop_front();
            Q.push_back(c);
            return c;
        }
        c = draw();
    }
    return c;  // the 21st draw, untested and not remembered
}

}  // namespace wb
