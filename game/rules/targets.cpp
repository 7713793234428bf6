#include "game/rules/targets.h"

#include <cmath>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/tween.h"
#include "game/bubbles/ball.h"
#include "game/level/level_data.h"
#include "game/shared/visuals.h"
#include "game/shooting/mainscript.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr double kDescentDelay = 0.63;  // the creature hangs a moment before it drops
constexpr int kMaxLandingDraws = 1000;  // more creatures than the level counted: take the last draw
constexpr float kCubSize = 0.7f;
constexpr float kIconSize = 0.5f;
// The flying icon draws over the field and the interface (the game's front-most sorting layer).
constexpr const char* kIconLayer = "Foreground";
constexpr int kIconOrder = 5;

// Marks a bubble that has already counted toward the goal, so every path that removes it counts it once.
struct TargetCounted : Component {
    TargetCounted() = default;
    TargetCounted(const TargetCounted&) = default;
};

// Adds one to the goal counter for `ball` unless it counted already or the counter is full.
void countOnce(Ball& ball) {
    Object& o = ball.object();
    if (o.getComponent<TargetCounted>()) return;
    // The mark is set even when the counter is full, so the bubble stays settled whatever the
    // counter does later.
    o.addComponent<TargetCounted>();
    if (LevelData::GetTargetCount() < LevelData::GetTotalTargetCount()) LevelData::AddTargetCount(1);
}

Vec2 targetIconPosition(Engine& e) {
    if (Object* icon = e.find(kTargetIconName)) return icon->transform().position();
    return kTargetIconFallback;
}

// Frees the creature of `ball`: the creature and the icon, the count, then the bubble goes.
Routine freeCreature(Ball& ball) {
    Object& o = ball.object();
    Engine& e = o.engine();
    // Taken before the bubble is destroyed, since the creature and the icon both start from here.
    const Vec2 at = o.transform().position();
    Ref<Object> icon;
    // A target of another item type gets no creature or icon; it is only counted and removed.
    if (ball.itemKind().itemType == ItemTypes::Cub) {
        registerTargetTemplates(e);
        mainscript* m = mainscript::Instance();
        // The controller's own prefab wins. The templates were registered just above, so the
        // fallback path has something to load.
        const Object* cubTemplate =
            m && m->cubPrefab ? m->cubPrefab : e.resources().loadTemplate(kCubTemplate);
        const Object* iconTemplate = m && m->cubFlyTargetPrefab
                                         ? m->cubFlyTargetPrefab
                                         : e.resources().loadTemplate(kCubFlyTargetTemplate);
        if (cubTemplate) e.instantiate(*cubTemplate, at, 0.f);
        if (iconTemplate) {
            Object& fly = e.instantiate(*iconTemplate, at, 0.f);
            setSpriteLayer(fly, kIconLayer);
            setSpriteOrder(fly, kIconOrder);
            icon = &fly;
        }
    }
    const Vec2 goal = targetIconPosition(e);
    countOnce(ball);
    if (Object* fly = icon.get()) {
        Tweens& tw = e.tweens();
        // The flight lasts 2 s and the icon may be gone by then, so the callback holds a Ref and
        // looks the object up again.
        Ref<Object> flyRef = fly;
        tw.move(*fly, goal, kFlySeconds).setEase(Ease::linear).onComplete([flyRef] {
            if (Object* f = flyRef.get()) f->engine().destroy(*f);
        });
        // In degrees per second: 360 / 2 = 180.
        tw.rotateForever(*fly, 360.f / kFlySeconds);
    }
    e.destroy(o);
    // This co_await is what makes the function a coroutine, and nothing after it touches the
    // bubble.
    co_await nextFrame();
}
}  // namespace

std::string GoalDisplay::label() const {
    return std::to_string(count) + "/" + std::to_string(total);
}

GoalDisplay goalDisplay() {
    GoalDisplay d;
    d.type = LevelData::GetTarget();
    d.count = LevelData::GetTargetCount();
    d.total = LevelData::GetTotalTargetCount();
    return d;
}

// A bubble being freed is recognised by the mark that freeCreature sets through countOnce. A later
// call then still reports it as handled but makes no second creature.
bool flyToTarget(Ball& ball) {
    if (LevelData::GetTarget() != TargetType::RescuePets || !ball.isTarget || ball.isDestroyed())
        return false;
    Object& o = ball.object();
    // Freed already (it fell and is now destroyed, or two destroys reached it): nothing more to do.
    if (o.isDestroyed() || o.getComponent<TargetCounted>()) return true;
    setSpriteVisible(o, true);
    ball.startRoutine(freeCreature(ball));
    return true;
}

void countTopTarget(Ball& ball) {
    if (LevelData::GetTarget() != TargetType::Top || !ball.isTarget) return;
    countOnce(ball);
}

void updateRoundGoal(Engine& engine) {
    if (LevelData::GetTarget() != TargetType::Round) return;
    // The centre piece carries no mark of its own; the counter reaching its total is what ends
    // this check.
    if (LevelData::GetTargetCount() >= LevelData::GetTotalTargetCount()) return;
    Object* centre = engine.findWithTagFirst("centerball");
    if (!centre || centre->isDestroyed()) return;
    const Vec2 c = centre->transform().position();
    // The full test also runs on the remembered bubble, which may have begun to fall, moved away
    // or left the bubble layer since it was found.
    auto holds = [&](Object& o) {
        if (o.layer() != Layers::kBall || o.isDestroyed() || !o.compareTag("Ball")) return false;
        const Ball* b = o.getComponent<Ball>();
        if (!b || b->destroyed || b->falling) return false;
        return Vec2::distance(o.transform().position(), c) <= kRoundClearDistance;
    };
    // One bubble close to the piece keeps it held; the one found last time mostly still does, and is
    // asked first instead of walking the field every frame.
    static Ref<Object> lastHolder;
    // The static reference outlives a single level, so the bubble must still exist and belong to
    // this engine before it is asked.
    if (Object* o = lastHolder.get(); o && &o->engine() == &engine && holds(*o)) return;
    for (Object* o : engine.findWithTag("Ball")) {
        if (holds(*o)) {
            lastHolder = Ref<Object>(o);
            return;
        }
    }
    lastHolder = {};
    LevelData::AddTargetCount(1);
    logInfo("centre piece freed");
}

// ---- the creature --------------------------------------------------------------------------------------

void Cub::ReSet() {
    // Fall lowers this by 0.2 before using it, so the first creature after a reset gets depth -0.2
    // and the second -0.4.
    cubZorder = 0.f;
    xRandomPos = {};
}

// The copy constructor carries over only speed, so an instantiated creature starts with empty
// references and finds its own children here, not those of the template. References already set
// are kept.
void Cub::awake() {
    if (!shadow) shadow = object().findChild("shadow");
    if (!parachute) parachute = object().findChild("Body/parachute");
    if (!anim) anim = object().getComponentInChildren<Animator>(true);
}

void Cub::start() {
    playSound(&SoundBase::pops);
    playSoundRandom(&SoundBase::baby);
    const int needed = LevelData::GetTotalTargetCount();
    const float span = std::fabs(randomPos[0].x - randomPos[1].x);
    // Half of an even share of the strip. The strip is 4 wide, so 5 creatures give a gap of 0.4;
    // each taken place blocks at most 0.8, four block at most 3.2, and the fifth still finds room.
    // Fall needs this value, so it is set first. A total of 0 gives no gap, and the first draw is
    // accepted.
    distance = needed > 0 ? span / (2.f * static_cast<float>(needed)) : 0.f;
    Fall();
    startRoutine(descend());
}

float Cub::GetRandomX() {
    Random& rnd = Random::global();
    float x = 0.f;
    for (int attempt = 0; attempt < kMaxLandingDraws; ++attempt) {
        x = rnd.rangeFloat(randomPos[0].x, randomPos[1].x);
        bool free = true;
        for (float v : xRandomPos) {
            if (std::fabs(x - v) < distance) {
                free = false;
                break;
            }
        }
        if (free) break;
    }
    // Recorded even when the draws ran out without a free place, so later creatures keep away from
    // it too.
    xRandomPos.push_back(x);
    return x;
}

void Cub::Fall() {
    cubZorder -= 0.2f;
    const float x = GetRandomX();
    // The second corner is the lower one, so its y (-4.8) is the minimum of the range.
    const float y = Random::global().rangeFloat(randomPos[1].y, randomPos[0].y);
    targetPos = {x, y};
    targetZ = cubZorder;
    // Lower and further right creatures draw in front: their pictures get orders from that number down.
    int order = static_cast<int>(std::fabs(10.f * y) + 2.f + 10.f * x);
    if (object().children().empty()) return;
    std::vector<SpriteInfo*> pictures;
    // Only the first child is reordered. In the built-in template that is Body, so the shadow
    // keeps its own order on the ground.
    object().children().front()->getComponentsInChildren<SpriteInfo>(pictures, true);
    // Landing at x 1, y -4.5 gives 45 + 2 + 10 = 57 for the first picture found, 56 for the next
    // and so on. Inactive pictures are included.
    for (SpriteInfo* s : pictures) setSpriteOrder(s->object(), order--);
}

void Cub::Landing() {
    // A creature without an animator leaves this cast null, and the rest of the landing still
    // happens.
    if (auto* a = dynamic_cast<Animator*>(anim.get())) a->setTrigger("idle");
    if (Object* s = shadow.get()) s->setActive(true);
    if (Object* p = parachute.get()) p->setActive(false);
    transform().setPosition(targetPos);
    transform().setRotation(0.f);
    landed = true;
}

// Waits, then hands the movement to the tweens, so Landing comes about 0.63 + 2.0 = 2.63 s after
// start with the default speed. Fall must have set targetPos by then. The Ref makes the callback
// do nothing if the creature is gone.
Routine Cub::descend() {
    co_await seconds(kDescentDelay);
    Ref<Cub> self = this;
    object().engine().tweens().move(object(), targetPos, speed).onComplete([self] {
        if (Cub* c = self.get()) c->Landing();
    });
}

// ---- templates -----------------------------------------------------------------------------------------

void registerTargetTemplates(Engine& e) {
    // Runs for each freed creature, so each template is registered only when missing.
    Resources& r = e.resources();
    if (!r.hasTemplate(kCubTemplate)) {
        r.registerTemplate(kCubTemplate, [](Object& t) {
            t.setName("cub");
            Engine& te = t.engine();
            // The names and nesting matter: awake looks for "shadow" and "Body/parachute", and
            // Fall expects Body to be the first child.
            Object& body = te.createTemplate("Body");
            body.setParent(&t, false);
            Object& chute = te.createTemplate("parachute");
            chute.setParent(&body, false);
            attachSprite(chute, "parachute", {1.1f, 1.1f}, 0, SortingLayers::kFront, {0.f, 0.6f});
            Object& picture = te.createTemplate("picture");
            picture.setParent(&body, false);
            attachSprite(picture, "cub_free", {kCubSize, kCubSize}, 0, SortingLayers::kFront);
            Object& shade = te.createTemplate("shadow");
            shade.setParent(&t, false);
            shade.transform().setLocalPosition({0.f, -0.35f});
            attachSprite(shade, "ghost_ball", {0.6f, 0.18f}, 1, SortingLayers::kField);
            setSpriteColor(shade, Color{0.f, 0.f, 0.f, 0.35f});
            shade.setActive(false);
            t.addComponent<Cub>();
        });
    }
    if (!r.hasTemplate(kCubFlyTargetTemplate)) {
        r.registerTemplate(kCubFlyTargetTemplate, [](Object& t) {
            t.setName("cub_fly_target");
            attachSprite(t, "cub_free", {kIconSize, kIconSize}, kIconOrder, kIconLayer);
            t.addComponent<CubFlyTarget>();
        });
    }
}

}  // namespace wb
