#include "game/scenes/game_templates.h"

#include "engine/animation.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/bubbles/cub_in_bubble.h"
#include "game/bubbles/flame_trail.h"
#include "game/bubbles/powerup_effects.h"
#include "game/field/square.h"
#include "game/shared/framing.h"
#include "game/shared/visuals.h"

namespace wb {

namespace {
constexpr int kBallOrder = 10;  // field bubbles; decorations 20 steps in front
constexpr float kCircleRadius = 0.3f;

void buildBall(Object& t) {
    t.setName("ball");  // the contact rules look for "ball" in a bubble's name
    t.setTag("Ball");
    t.setLayer(Layers::kBall);
    attachSprite(t, "ball_blue", {framing::kBubbleDiameter, framing::kBubbleDiameter}, kBallOrder,
                 SortingLayers::kField);
    Ball& b = t.addComponent<Ball>();
    b.LeafEffect = "Prefabs/Leaf";
    b.waterEffect = "Prefabs/WaterEffect";
    b.boosts = {"ball_rainbow"};
    t.addComponent<bouncer>();
    t.addComponent<BoxCollider>(Ball::kFieldColliderSize);
    t.addComponent<CircleCollider>(kCircleRadius).setEnabled(false);
}

void buildCell(Object& t) {
    t.setName("mesh");
    t.setTag("Mesh");
    t.setLayer(Layers::kMesh);
    t.addComponent<Square>();
    t.addComponent<BoxCollider>(Vec2{1.f, 1.f});
}

// The flame trail of a fire shot: a holder whose child is the flame, drawn just behind the bubble, with
// embers left where they were shed.
void buildFlameTrail(Object& t) {
    t.setName("FlameTrail");
    Object& flame = t.engine().createTemplate("Flame");
    flame.setParent(&t, false);
    attachSprite(flame, "flame_trail", {framing::kBubbleDiameter * 0.8f, framing::kBubbleDiameter * 1.2f},
                 kBallOrder - 1, SortingLayers::kField);
    flame.addComponent<fire>();
    auto& embers = flame.addComponent<ParticleSystem>(ParticlePreset::trail);
    embers.count = 120;
    embers.lifetime = 0.28f;
    embers.speed = 0.35f;
    embers.speedJitter = 0.25f;
    embers.startSize = 0.14f;
    embers.endSize = 0.02f;
    embers.startColor = {1.f, 0.78f, 0.22f, 0.9f};
    embers.endColor = {0.9f, 0.15f, 0.05f, 0.f};
    embers.gravity = {0.f, 0.8f};
    embers.sortingLayer = SortingLayers::kField;
    embers.orderInLayer = kBallOrder - 2;
}

void buildDecoration(Object& t, const char* name, const char* art) {
    t.setName(name);
    attachSprite(t, art, {framing::kBubbleDiameter, framing::kBubbleDiameter}, kBallOrder + 20,
                 SortingLayers::kField);
}
}  // namespace

void registerGameTemplates(Engine& engine) {
    Resources& r = engine.resources();
    auto add = [&r](const char* path, std::function<void(Object&)> build) {
        if (!r.hasTemplate(path)) r.registerTemplate(path, std::move(build));
    };
    add("Prefabs/Ball", buildBall);
    add("Prefabs/Mesh", buildCell);
    add("Prefabs/TargetStar", [](Object& t) {
        t.setName("TargetStar");
        attachSprite(t, "target_star", {framing::kBubbleDiameter, framing::kBubbleDiameter}, kBallOrder,
                     SortingLayers::kField);
    });
    add("Prefabs/CubInBubble", [](Object& t) {
        buildDecoration(t, "CubInBubble", "cub_blue");
        // At rest, or fidgeting once on the trigger "idle" and back to rest.
        auto& anim = t.addComponent<Animator>();
        anim.addState(AnimationClip("rest"));
        anim.addState(cub_in_bubble::idleClip());
        anim.addTransition({"", cub_in_bubble::kIdle, {AnimatorCondition::trigger(cub_in_bubble::kIdle)}});
        anim.addTransition({cub_in_bubble::kIdle, "rest", {}, true});
        t.addComponent<cub_in_bubble>();
    });
    add("Prefabs/Chains", [](Object& t) { buildDecoration(t, "Chains", "block_chain"); });
    // The special bubbles: a cloud's puff and a bug on their bubbles; a bug flying to the launcher or off,
    // and a shot being swallowed by a black hole, drawn over the field.
    add("Prefabs/Cloud", [](Object& t) { buildDecoration(t, "Cloud", "cloud_puff"); });
    add("Prefabs/Bug", [](Object& t) { buildDecoration(t, "Bug", "bug"); });
    add("Prefabs/Swallowed", [](Object& t) {
        t.setName("Swallowed");
        attachSprite(t, "ball_blue", {framing::kBubbleDiameter, framing::kBubbleDiameter}, kBallOrder + 60,
                     SortingLayers::kField);
    });
    // Power-up effects: the flame of a fire ring, the leaf of a GROW column, the drop of a water wave,
    // the sparkles around a rainbow bubble.
    const Vec2 cellSize{framing::kBubbleDiameter * 1.15f, framing::kBubbleDiameter * 1.15f};
    add("Prefabs/FireEffect", [cellSize](Object& t) {
        t.setName("FireEffect");
        attachSprite(t, "fire_flame", cellSize, kBallOrder + 50, SortingLayers::kField);
        t.addComponent<EffectPulse>().period = 0.25f;
    });
    add("Prefabs/Leaf", [cellSize](Object& t) {
        t.setName("Leaf");
        attachSprite(t, "leaf", cellSize, kBallOrder + 20, SortingLayers::kField);
        t.addComponent<BeginLeafAnimation>();
    });
    add("Prefabs/WaterEffect", [cellSize](Object& t) {
        t.setName("WaterEffect");
        attachSprite(t, "water_wave", cellSize, kBallOrder + 20, SortingLayers::kField);
        t.addComponent<EffectPulse>().period = 0.3f;
    });
    add("Prefabs/FlameTrail", buildFlameTrail);
    add("Particles/Rainbow", [](Object& t) {
        t.setName("Rainbow");
        attachSprite(t, "rainbow_sparkles", {framing::kBubbleDiameter * 1.4f, framing::kBubbleDiameter * 1.4f},
                     kBallOrder + 30, SortingLayers::kField);
        t.addComponent<EffectPulse>().period = 0.5f;
    });
    // The spark over each bubble of a light's row while the row goes.
    add("Prefabs/LightSpark", [cellSize](Object& t) {
        t.setName("LightSpark");
        attachSprite(t, "sparkle", cellSize, kBallOrder + 50, SortingLayers::kField);
        setSpriteColor(t, Color::rgb(255, 236, 120));
        t.addComponent<EffectPulse>().period = 0.15f;
    });
}

}  // namespace wb
