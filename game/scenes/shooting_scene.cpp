#include "game/scenes/shooting_scene.h"

#include "engine/physics.h"
#include "game/bubbles/object_pool.h"
#include "game/bubbles/pot.h"
#include "game/field/square.h"
#include "game/shared/game_event.h"
#include "game/shared/framing.h"
#include "game/shared/visuals.h"
#include "game/shooting/draw_line.h"
#include "game/shooting/launcher_slot.h"
#include "game/shooting/mainscript.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr Vec2 kBoxSecond{-1.25f, -5.0f};
constexpr Vec2 kBoxFirst{-2.45f, -5.35f};
constexpr Vec2 kChange{1.45f, -5.0f};
constexpr int kSwapOrder = 100;
constexpr float kDotSize = 0.16f;
constexpr int kPoolLabels = 24;
constexpr int kPoolBursts = 24;
// The top border's collider sits on top of row 0, so a shot through a gap touches it with its centre
// inside row 0's cells.
constexpr Vec2 kTopColliderOffset{0.f, 0.325f};
}  // namespace

// A path that already has a template is left alone, so this can be called again, and a template
// registered earlier under the same path wins.
void registerShootingTemplates(Engine& e) {
    Resources& r = e.resources();
    auto add = [&r](const char* path, std::function<void(Object&)> build) {
        if (!r.hasTemplate(path)) r.registerTemplate(path, std::move(build));
    };
    add("Prefabs/AimDot", [](Object& t) {
        t.setName("aim_dot");
        attachSprite(t, "aim_dot", {kDotSize, kDotSize}, 40, SortingLayers::kFront);
        t.addComponent<LinePoint>();
        // The glow is made as a template because its parent is one. At 0.32 wide and order 39 it
        // shows as a halo around and behind the 0.16 dot at order 40.
        Object& glow = t.engine().createTemplate("light");
        glow.setParent(&t, false);
        attachSprite(glow, "sparkle", {kDotSize * 2.f, kDotSize * 2.f}, 39, SortingLayers::kFront);
    });
    add("Prefabs/Burst", [](Object& t) {
        t.setName("burst");
        t.addComponent<BubbleExplosion>();
    });
    add("Prefabs/ScorePopup", [](Object& t) {
        t.setName("score_popup");
        t.addComponent<ScorePopup>();
    });
    add("Prefabs/BonusPopup", [](Object& t) {
        t.setName("bonus_popup");
        attachSprite(t, "score_popup", {2.4f, 0.8f}, 60, SortingLayers::kFront);
    });
}

void setupShootingLayers(Engine& e) {
    PhysicsWorld& w = PhysicsWorld::of(e);
    // The loop writes the falling layer against every layer, itself included, so falling bubbles
    // pass through one another and through the bubbles on the field.
    for (int l = 0; l < Layers::kCount; ++l) {
        const bool keep = l == Layers::kPot || l == Layers::kSideBorder;
        w.setCollision(Layers::kFallingBall, l, keep);
    }
    // New against falling bubbles was already switched off by the loop above; these are the pairs
    // it does not reach.
    w.setCollision(Layers::kNewBall, Layers::kNewBall, false);
    w.setCollision(Layers::kNewBall, Layers::kPot, false);
    // Nothing here needs bodies swept between steps: the shot's shapes are triggers, and a falling bubble
    // only meets the pots (triggers) and the side walls, 0.2 thick, which its sideways speed (at most 3
    // units a second, 0.06 a step) cannot cross in one step. Sweeping hundreds of falling bubbles was the
    // largest part of a step.
    w.continuousCollision = false;
}

void buildShootingController(Engine& e) {
    registerShootingTemplates(e);
    setupShootingLayers(e);
    // Created only when no instance exists, so a game state or sound player made earlier is kept
    // rather than doubled.
    if (!GameEvent::Instance) e.createObject("GameEvent").addComponent<GameEvent>();
    if (!SoundBase::Instance) e.createObject("SoundBase").addComponent<SoundBase>();

    Object& pool = e.createObject("ObjectPool");
    auto& pm = pool.addComponent<ObjectPoolingManager>();
    // The pool takes its prototypes from the template registry, so the registration at the top of
    // this function must come first.
    pm.objectToPools = {
        {ObjectPoolType::SCORE_POPUP, e.resources().loadTemplate("Prefabs/ScorePopup"), kPoolLabels},
        {ObjectPoolType::BALL_DESTROY_EFFECT, e.resources().loadTemplate("Prefabs/Burst"), kPoolBursts}};

    Object& c = e.createObject("GameController");
    auto& m = c.addComponent<mainscript>();
    m.bottomBorder = -6.f;
    // Follows the framing instead of repeating a number: camera height -0.3 plus half of the 14.4
    // view gives 6.9.
    m.topBorder = framing::kCameraPosition.y + framing::kViewHeight * 0.5f;
    m.topBorderForTouchInput = 6.2f;
    m.leftBorder = -3.35f;
    m.rightBorder = 3.68f;
    m.gameOverBorder = -2.5f;
    m.lowerLineAngle = -2.5f;
    m.popupScore = e.resources().loadTemplate("Prefabs/BonusPopup");
}

void buildShootingContent(Engine& e) {
    using namespace framing;
    // Walls and top border: the colliders the aim line and the shots meet.
    for (const char* name : {"WallLeft", "WallRight"}) {
        if (Object* wall = e.find(name)) wall->addComponent<BoxCollider>(kWallSize);
    }
    if (Object* top = e.find("TopBorder")) {
        auto& box = top->addComponent<BoxCollider>(kTopBorderSize);
        box.setOffset(kTopColliderOffset);
    }
    for (int i = 1; i <= kPotCount; ++i) {
        Object* pot = e.find("Pot" + std::to_string(i));
        if (!pot) continue;
        pot->addComponent<BoxCollider>(kPotSize).setTrigger(true);
        pot->addComponent<Pot>();
    }

    // The launcher slots.
    auto slot = [&e](const char* name, Vec2 at) -> Object& {
        Object& o = e.createObject(name);
        o.transform().setPosition(at);
        o.addComponent<Square>();
        o.addComponent<LauncherSlot>();
        return o;
    };
    Object& cat = slot("boxCatapult", kLauncherPosition);
    Object& second = slot("boxSecond", kBoxSecond);
    Object& first = slot("boxFirst", kBoxFirst);
    Object& effect = e.createObject("aim_boost_effect", &cat);
    attachSprite(effect, "sparkle", {1.2f, 1.2f}, 4, SortingLayers::kField);
    effect.setActive(false);
    Object& wheel = e.createObject("wheel", &first);
    attachSprite(wheel, "launcher", {0.9f, 0.7f}, 4, SortingLayers::kField);
    wheel.setActive(false);
    auto link = [](Object& s, Object& a, Object& b) {
        Square* sq = s.getComponent<Square>();
        sq->boxFirst = &a;
        sq->boxSecond = &b;
    };
    link(cat, first, second);
    link(second, first, second);
    link(first, first, second);
    cat.getComponent<Square>()->aim_boost_effect = &effect;

    Object& change = e.createObject("Change");
    change.transform().setPosition(kChange);
    // Above the freed creatures, which may land on it (their orders reach |10 y| + 2 + 10 x = 85 at the far
    // corner of their landing strip): the button stays in sight and in reach.
    attachSprite(change, "swap_arrows", {0.8f, 0.8f}, kSwapOrder, SortingLayers::kFront);
    change.addComponent<ChangeButton>();

    // The aim line with its tip and ghost bubble.
    Object& aim = e.createObject("DrawLine");
    aim.transform().setPosition(kLauncherPosition);
    auto& dl = aim.addComponent<DrawLine>();
    dl.pointer = e.resources().loadTemplate("Prefabs/AimDot");
    Object& tip = e.createObject("pointerTip");
    attachSprite(tip, "aim_dot", {kDotSize * 2.f, kDotSize * 2.f}, 41, SortingLayers::kFront);
    tip.setActive(false);
    Object& ghost = e.createObject("ghost_ball");
    attachSprite(ghost, "ghost_ball", {kBubbleDiameter, kBubbleDiameter}, 8, SortingLayers::kField);
    ghost.setActive(false);
    dl.pointerTip = &tip;
    dl.ballPlaceholderPrefab = &ghost;

    if (mainscript* m = mainscript::Instance()) {
        m->boxCatapult = cat.getComponent<Square>();
        m->boxSecond = second.getComponent<Square>();
        m->boxFirst = first.getComponent<Square>();
    }
}

}  // namespace wb
