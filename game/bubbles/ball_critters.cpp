// Ball: the bubbles that act on shots in flight: black holes swallow them, and bugs, freed from their
// bubbles, ride the launcher's next shot and eat their way through the bubbles of their colour.
#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/object_pool.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr const char* kBugDecoration = "Bug";  // the decoration of a bubble that holds a bug
constexpr const char* kBugPrefab = "Prefabs/Bug";
constexpr float kSwallowSeconds = 0.45f;
constexpr float kBugFlightSeconds = 0.6f;
constexpr float kSwallowTurns = 540.f;  // degrees the swallowed shot turns on its way in

// A copy of a picture template at `from`, moving to `to`; it holds the end of the shot until removed.
Object& flyingPicture(Engine& e, const char* templatePath, Vec2 from, Vec2 to, float seconds) {
    Object* templ = e.resources().loadTemplate(templatePath);
    Object& o = templ ? e.instantiate(*templ, from, 0.f) : e.createObject(templatePath);
    if (templ) o.setName(templ->name());
    o.addComponent<WaitForDestroyComponent>();
    e.tweens().move(o, to, seconds);
    return o;
}
}  // namespace

bool shotInPlay() {
    const GameState st = GameEvent::currentStatus();
    return st == GameState::Playing || st == GameState::BlockedGame;
}

// ---- black holes ---------------------------------------------------------------------------------------

void Ball::SwallowIntoBlackHole(Object& hole) {
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return;
    Engine& e = object().engine();
    playSound(&SoundBase::black_hole);
    // What the player sees: the shot's picture shrinking and turning into the hole.
    Object& ghost = flyingPicture(e, "Prefabs/Swallowed", transform().position(), hole.transform().position(),
                                  kSwallowSeconds);
    setSpriteArt(ghost, spriteArt(object()));
    e.tweens().scale(ghost, {0.05f, 0.05f}, kSwallowSeconds);
    e.tweens().rotate(ghost, kSwallowTurns, kSwallowSeconds).onComplete([ghost = Ref<Object>(&ghost)] {
        if (Object* g = ghost.get()) g->engine().destroy(*g);
    });

    setTarget = false;
    target = {};
    if (RigidBody* body = rb.get()) body->setVelocity({0.f, 0.f});
    newBall = false;
    // The shot is lost, not popped: no burst, no score, no lamp charge.
    Destroyed(true);
    e.destroy(object());
    // The shot is gone without a cell: its end runs here, as for a shot lost below the field.
    m->SeekAndDestroyAloneBall();
}

// ---- bugs ----------------------------------------------------------------------------------------------

bool Ball::isBugShot() const {
    return object().name().rfind("bug", 0) == 0;
}

void Ball::ReleaseBug() {
    if (!square || isBugShot() || !IsPrefabExist(kBugDecoration)) return;
    for (const Ref<Object>& p : prefabList) {
        if (p && p->name() == kBugDecoration) object().engine().destroy(*p);
    }
    ShotRecord* m = ShotRecord::Instance();
    Square* slot = m ? m->boxCatapult.get() : nullptr;
    if (!m || !slot || !shotInPlay() || !isPlainColor(ItemKind_.color)) return;
    Engine& e = object().engine();
    Object& bug =
        flyingPicture(e, kBugPrefab, transform().position(), slot->transform().position(), kBugFlightSeconds);
    const ItemColor color = ItemKind_.color;
    e.tweens().scale(bug, {1.25f, 1.25f}, kBugFlightSeconds).onComplete([ref = Ref<Object>(&bug), color] {
        Object* b = ref.get();
        if (!b) return;
        if (ShotRecord* ms = ShotRecord::Instance()) ms->freedBugs.push_back(color);
        b->engine().destroy(*b);
    });
    playSound(&SoundBase::bug);
}

void Ball::BecomeBug(ItemColor color) {
    std::optional<ItemKind> k = GetItemKindByColor(color);
    if (!k) return;
    DestroyPrefabs();
    k->prefab = kBugPrefab;
    k->applyingPrefab = ApplyingPrefabTypes::Apply;
    itemKind(*k);
    object().setName("bug" + object().name());
    playSound(&SoundBase::bug);
}

void Ball::EatByBug(Ball& other) {
    if (other.destroyed || other.falling || other.destroyStarted || !other.square) return;
    if (other.itemKind().color != ItemKind_.color) return;
    playSound(&SoundBase::bug);
    if (other.isTarget) {
        other.destroy(false, nullptr, {});
        return;
    }
    if (Square* sq = other.square.get(); sq && sq->Busy() == &other) sq->Busy(nullptr);
    object().engine().destroy(other.object());
}

void Ball::BugLeaves() {
    playSound(&SoundBase::bugDissapier);
    Engine& e = object().engine();
    Object& away = flyingPicture(e, kBugPrefab, transform().position(),
                                 transform().position() + Vec2{0.f, 3.f}, kBugFlightSeconds);
    e.tweens().scale(away, {0.2f, 0.2f}, kBugFlightSeconds).onComplete([ref = Ref<Object>(&away)] {
        if (Object* a = ref.get()) a->engine().destroy(*a);
    });
    StopBall(false, nullptr);
}

}  // namespace wb
