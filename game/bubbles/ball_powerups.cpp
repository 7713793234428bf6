// Ball: giving a bubble a power-up, running it once, the power-ups set off around a landed shot, and
// hiding or removing a bubble's decorations. The effects themselves run on the game controller
// (game/shooting/mainscript_powerups.cpp).
#include "engine/engine.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/flame_trail.h"
#include "game/bubbles/object_pool.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
void hideTree(Object& o) {
    if (spriteOf(o)) setSpriteVisible(o, false);
    for (Object* child : o.children()) hideTree(*child);
}

// The bubble whose row a WATER bubble washes: a neighbour above or beside a shot that has just landed
// below row 0, else the bubble's own cell. A shot with none of those neighbours washes its own row.
Ball* waveCentre(Ball& b) {
    creatorBall* c = creatorBall::Instance.get();
    Square* own = b.square.get();
    if (!c || !own) return &b;
    const int R = own->row, C = own->col;
    Square* s = c->GetSquare(R - 1, C);
    const std::pair<int, int> tries[] = {
        {R - 1, C + 1}, {R - 1, C + 2}, {R - 1, C - 2}, {R, C + 1}, {R, C - 1}};
    for (auto [r, col] : tries) {
        if (s && s->Busy()) break;
        s = c->GetSquare(r, col);
    }
    if (!(b.newBall && R != 0)) s = own;
    Ball* centre = s ? s->Busy() : nullptr;
    return centre ? centre : &b;
}
}  // namespace

void Ball::PowerUp(Powerups p) {
    powerUp_ = p;
    for (const ItemKind& k : ItemCatalogue::items()) {
        if (k.itemType == ItemTypes::Extra && k.powerUp == p) {
            if (!(k == ItemKind_)) itemKind(k);
            break;
        }
    }
    AddPrefab();
    // A fire bubble in the launcher streams its flame once it is given the power.
    if (p == Powerups::FIRE) attachFlameTrail(*this);
}

void Ball::HideBallAndPrefabs() {
    hideTree(object());
}

void Ball::DestroyPrefabs() {
    for (const Ref<Object>& p : prefabList) {
        if (Object* d = p.get()) object().engine().destroy(*d);
    }
}

void Ball::ExecutePowerup(std::function<void()> callback) {
    ShotRecord* m = ShotRecord::Instance();
    // A launcher slot is not a cell of the field: a bubble waiting in the launcher or flying has none.
    const bool inField = square && square->object().compareTag("Mesh");
    if (executed || !inField || !m || powerUp_ == Powerups::NONE) {
        if (!executed && powerUp_ == Powerups::NONE) executed = true;
        if (callback) callback();
        return;
    }
    executed = true;
    ++powerupsRun;
    Ref<Ball> self = this;
    auto thenDestroy = [self, callback] {
        if (callback) callback();
        if (self) self->destroy(false, nullptr, {});
    };
    switch (powerUp_) {
        case Powerups::FIRE:
            DestroyPrefabs();
            playLimitSound(&SoundBase::fire_ring);
            m->DestroyAround(*this, 2, std::move(callback));
            break;
        case Powerups::TRIPLE:
            playLimitSound(&SoundBase::triple_ring);
            m->DestroyAround(*this, 1, std::move(callback));
            break;
        case Powerups::GROW:
            m->GrowEffectPub(*this, thenDestroy);
            break;
        case Powerups::WATER:
            m->DestroyLine(waveCentre(*this), true, thenDestroy);
            break;
        case Powerups::NONE:
            break;
    }
}

void Ball::ExecutPowerupsAround(std::function<void()> callback) {
    Ref<Ball> self = this;
    ExecutePowerup([self, callback] {
        std::vector<Ref<Ball>> extras;
        if (Ball* b = self.get(); b && b->itemKind().itemType == ItemTypes::Simple) {
            // A shot that has just come to rest may still be on the flight's layer when the field's
            // neighbour lists were made: its own list is made now.
            b->connectNearBalls();
            for (const Ref<Ball>& n : b->nearBalls) {
                Ball* nb = n.get();
                if (!nb || nb == b || nb->destroyed || nb->itemKind().itemType != ItemTypes::Extra) continue;
                if (!ShotRecord::findInArray(extras, nb)) extras.push_back(n);
            }
        }
        if (extras.empty()) {
            if (callback) callback();
            return;
        }
        for (const Ref<Ball>& r : extras) {
            Ball* nb = r.get();
            if (!nb) continue;
            if (!nb->object().getComponent<WaitForDestroyComponent>())
                nb->object().addComponent<WaitForDestroyComponent>();
            nb->ExecutePowerup(callback);
        }
    });
}

}  // namespace wb
