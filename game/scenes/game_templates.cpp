#include "game/scenes/game_templates.h"

#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/field/square.h"
#include "game/scenes/framing.h"
#include "game/scenes/visuals.h"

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
    t.addComponent<Ball>();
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
    add("Prefabs/CubInBubble", [](Object& t) { buildDecoration(t, "CubInBubble", "cub_blue"); });
    add("Prefabs/Chains", [](Object& t) { buildDecoration(t, "Chains", "block_chain"); });
}

}  // namespace wb
