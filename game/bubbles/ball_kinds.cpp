// Ball: the rules of the special bubbles: the item-kind setter's destroy effect, breakable blocks, light
// and cloud bubbles, recolouring, the creature's idle routine and the rainbow boost.
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/object_pool.h"
#include "game/field/creator_ball.h"
#include "game/level/item_catalogue.h"
#include "game/progress/boosts.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr float kBreakableReach = 1.0f;
constexpr float kLightReach = 0.5f;
// Caps how many of the found colliders FindLight() looks at; a light beyond the tenth result is
// passed over.
constexpr std::size_t kLightLooks = 10;
constexpr float kIdleSwell = 1.12f;
constexpr float kIdleSeconds = 0.18f;
}  // namespace

// The effect named in the item kind only decides whether to show one; the object itself comes from
// the shared pool. Place, rotation and colour are set before setActive(true), so it doesn't appear
// with the values of its last use.
void Ball::SetOnDestroyEffectPrefab() {
    if (ItemKind_.onDestroyEffect.empty()) return;
    ObjectPoolingManager* pool = ObjectPoolingManager::Instance.get();
    Object* fx = pool ? pool->Get(ObjectPoolType::BALL_DESTROY_EFFECT) : nullptr;
    if (!fx) return;
    fx->transform().setPosition(transform().position());
    fx->transform().setRotation(transform().rotation());
    if (auto* ex = fx->getComponent<BubbleExplosion>()) ex->color = popupColor(ItemKind_);
    fx->setActive(true);
}

// ---- breakable blocks ----------------------------------------------------------------------------------

void Ball::CheckNearBreakable() {
    const Vec2 pos = transform().position();
    std::vector<Collider*> found;
    PhysicsWorld::of(object().engine())
        .overlapCircle(pos, kBreakableReach, found, Layers::bit(Layers::kBall));
    std::vector<Ref<Ball>> blocks;
    for (Collider* c : found) {
        Ball* b = c->object().getComponent<Ball>();
        if (!b || b->itemKind().itemType != ItemTypes::Breakable || ShotRecord::findInArray(blocks, b))
            continue;
        if (Vec2::distance(pos, b->transform().position()) <= kBreakableReach) blocks.emplace_back(b);
    }
    for (const Ref<Ball>& r : blocks) {
        if (Ball* b = r.get()) b->OpenBreakableBall();
    }
    if (colorBoost) destroy(false, nullptr, {});
}

// Opens one layer. It and destroy() call each other without looping: destroy() comes here while
// appearBallAfterDestroyNum is 1 or more, and this method calls destroy() when it is below 1,
// which then runs the full removal.
void Ball::OpenBreakableBall() {
    if (ItemKind_.appearBallAfterDestroyNum < 1) {
        destroy(false, nullptr, {});
        return;
    }
    Result<ItemKind> next = ItemKind_.GetNextBallAfterDestroy();
    if (!next) {
        logError(str("breakable block: ", next.error()));
    } else if (next->color == ItemColor::random) {
        ChangeRandomColor();
    } else {
        DestroyPrefabs();
        itemKind(*next);
    }
    // The block stays in the field in its new kind, so the mark that it is about to be destroyed
    // has to go.
    if (auto* marker = object().getComponent<WaitForDestroyComponent>()) object().engine().destroy(*marker);
}

// ---- colours -------------------------------------------------------------------------------------------

void Ball::ChangeRandomColor() {
    DestroyPrefabs();
    creatorBall* c = creatorBall::Instance.get();
    if (!c) return;
    if (std::optional<ItemKind> k = GetItemKindByColor(c->GetRandomColor())) itemKind(*k);
}

// A cloud takes a random palette colour and stays a cloud: its puff is put back on the new colour.
void Ball::changeCloudColor() {
    // Both values are saved before itemKind() replaces ItemKind_, which would otherwise lose the
    // puff.
    const std::string puff = ItemKind_.prefab;
    const ApplyingPrefabTypes how = ItemKind_.applyingPrefab;
    DestroyPrefabs();
    creatorBall* c = creatorBall::Instance.get();
    std::optional<ItemKind> k = c ? GetItemKindByColor(c->GetRandomColor()) : std::nullopt;
    if (!k) return;
    k->prefab = puff;
    k->applyingPrefab = how;
    // FindLight() and FindBallsByColor() look for clouds by this tag, so the new colour's kind has
    // to carry it.
    k->tag = "cloud";
    itemKind(*k);
    playSound(&SoundBase::cloud);
}

// If no item kind exists for the colour, the bubble keeps the one it has.
void Ball::SetColor(ItemColor color) {
    logInfo(str("Replace color ", itemColorName(color)));
    if (std::optional<ItemKind> k = GetItemKindByColor(color)) itemKind(*k);
}

// ---- light and cloud bubbles ---------------------------------------------------------------------------

void Ball::FindLight(Object& activatedByBall) {
    std::vector<Collider*> found;
    PhysicsWorld::of(object().engine())
        .overlapCircle(transform().position(), kLightReach, found, Layers::bit(Layers::kBall));
    std::vector<Ref<Object>> seen;
    for (std::size_t i = 0; i < found.size() && i < kLightLooks; ++i) seen.emplace_back(&found[i]->object());
    Ref<Object> activator = &activatedByBall;
    for (const Ref<Object>& r : seen) {
        Object* o = r.get();
        if (!o || !shotInPlay()) continue;
        if (o->compareTag("light")) {
            if (ShotRecord* m = ShotRecord::Instance()) {
                m->DestroySingle(*o);
                if (Object* a = activator.get()) m->DestroySingle(*a);
            }
        } else if (o->compareTag("cloud")) {
            if (Ball* b = o->getComponent<Ball>()) b->changeCloudColor();
        }
    }
}

// ---- creatures -----------------------------------------------------------------------------------------

Routine Ball::cubIdle() {
    for (;;) {
        co_await seconds(Random::global().range(10, 29));
        // The flag is read only after a wait, so the routine of a popped bubble ends at its next
        // waking, not at once.
        if (destroyed) co_return;
        // "animal_idle": the creature's bubble swells a little and settles back.
        const Vec2 rest = transform().localScale();
        Tweens& tw = object().engine().tweens();
        // The bubble may be removed during the swell, so the second tween starts only if the Ref
        // still holds. From scale 1 it grows to 1.12 in 0.18 s and returns in another 0.18 s.
        Ref<Ball> self = this;
        tw.scale(object(), rest * kIdleSwell, kIdleSeconds).onComplete([self, rest] {
            if (self) self->object().engine().tweens().scale(self->object(), rest, kIdleSeconds);
        });
    }
}

// ---- the rainbow ---------------------------------------------------------------------------------------

void Ball::SetBoost(BoostType boost) {
    // Set before the boost type is tested, so a bubble given another boost gets the tag too;
    // FindBallsByColor() searches by it.
    object().setTag("Ball");
    if (boost != BoostType::ColorBallBoost) return;
    Engine& e = object().engine();
    if (Object* templ = e.resources().loadTemplate("Particles/Rainbow")) {
        Object& sparkles = e.instantiate(*templ, &object());
        sparkles.transform().setLocalPosition({0.f, 0.f});
    }
    // From here on ColorComparision() accepts every colour, a group of 2 is enough to match, and
    // CheckNearBreakable() destroys this bubble after opening the blocks.
    colorBoost = true;
    setSpriteArt(object(), boosts.empty() ? std::string("ball_rainbow") : boosts[0]);
}

}  // namespace wb
