// Physics costs on a field like the game's: 770 cell boxes in hexagonal rows (11 per row, 70 rows, columns
// 0.67 apart, rows 0.58 apart, odd rows shifted 0.33) under one container.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/physics.h"

namespace {

using namespace wb;

constexpr int kCols = 11, kRows = 70;

Vec2 cellPos(int r, int c) { return {0.67f * c + (r % 2 ? 0.33f : 0.f), -0.58f * r}; }

// Cells are unit boxes scaled to the cell size, as the cell template is; with `circles` each cell also
// gets a bubble with a circle collider under the same container (1,540 colliders).
Object& buildField(Engine& e, bool circles) {
    Object& field = e.createObject("field");
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            Object& cell = e.createObject("cell", &field);
            cell.setLayer(Layers::kMesh);
            cell.transform().setLocalPosition(cellPos(r, c));
            cell.transform().setLocalScale({0.67f, 0.58f});
            cell.addComponent<BoxCollider>(Vec2{1.f, 1.f});
            if (circles) {
                Object& ball = e.createObject("ball", &field);
                ball.setLayer(Layers::kBall);
                ball.transform().setLocalPosition(cellPos(r, c));
                ball.addComponent<CircleCollider>(0.335f);
            }
        }
    }
    physics().fixedStep(Time::kFixedStep);  // everything in the world and settled
    return field;
}

void BM_OverlapCircle(benchmark::State& state) {
    Engine e;
    buildField(e, false);
    PhysicsWorld& w = physics();
    std::vector<Collider*> out;
    int i = 0;
    for (auto _ : state) {
        Vec2 p = cellPos(10 + (i % 50), 1 + (i % 9));
        ++i;
        benchmark::DoNotOptimize(w.overlapCircle(p, 0.5f, out, Layers::bit(Layers::kMesh)));
    }
}
BENCHMARK(BM_OverlapCircle);

void BM_RaycastAllAcrossField(benchmark::State& state) {
    Engine e;
    buildField(e, false);
    PhysicsWorld& w = physics();
    // From below the field, up and slightly to the side, through all 70 rows.
    Vec2 origin{3.3f, -45.f};
    Vec2 dir = Vec2{0.1f, 1.f}.normalized();
    std::size_t hits = 0;
    for (auto _ : state) {
        auto all = w.raycastAll(origin, dir, 100.f);
        hits = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_RaycastAllAcrossField);

// One physics step with 300 dropped bubbles falling through the field (they do not meet the cells, as in
// the game, but the broad phase sees them all).
void BM_StepWithFallingBodies(benchmark::State& state) {
    Engine e;
    buildField(e, false);
    PhysicsWorld& w = physics();
    w.setCollision(Layers::kFallingBall, Layers::kMesh, false);
    std::vector<Object*> falling;
    auto drop = [&] {
        for (Object* o : falling) e.destroy(*o);
        e.frame(0.f);  // frees the dropped ones
        falling.clear();
        for (int i = 0; i < 300; ++i) {
            Object& b = e.createObject("falling");
            b.setLayer(Layers::kFallingBall);
            b.transform().setPosition({0.67f * (i % 11) + 0.1f * (i / 11 % 3), -0.58f * (i / 11) * 2.f});
            b.addComponent<CircleCollider>(0.3f);
            auto& rb = b.addComponent<RigidBody>();
            rb.setGravityScale(0.75f);
            rb.setFreezeRotation(true);
            rb.addForce({static_cast<float>(i % 300 - 150), 210.f + static_cast<float>(i % 120)});
            falling.push_back(&b);
        }
        w.fixedStep(Time::kFixedStep);
    };
    drop();
    int n = 0;
    for (auto _ : state) {
        w.fixedStep(Time::kFixedStep);
        if (++n % 100 == 0) {  // keep them among the cells
            state.PauseTiming();
            drop();
            state.ResumeTiming();
        }
    }
    state.counters["bodies"] = static_cast<double>(w.bodyCount());
}
BENCHMARK(BM_StepWithFallingBodies);

// The container of 1,540 colliders slides and turns a little every step (fitting the field, turning a
// round level), then the world steps.
void BM_MoveParentAndStep(benchmark::State& state) {
    Engine e;
    Object& field = buildField(e, true);
    PhysicsWorld& w = physics();
    int i = 0;
    for (auto _ : state) {
        float t = static_cast<float>(i++) * 0.02f;
        field.transform().setLocalPosition({0.f, 0.3f * std::sin(t)});
        field.transform().setLocalRotation(5.f * std::sin(0.5f * t));
        w.fixedStep(Time::kFixedStep);
    }
    state.counters["colliders"] = static_cast<double>(w.colliderCount());
}
BENCHMARK(BM_MoveParentAndStep);

// A round field of `state.range(0)` bubbles (boxes, in hexagonal rings around the centre) turns a little
// every step, easing towards its next orientation, while the shot waiting in the launcher (a dynamic body)
// sits below it and the aim line casts a ray into it; then the world steps. Its cost should not grow
// with the bubbles: only what lies near a moving body is placed in Box2D.
void BM_TurnRoundFieldAndStep(benchmark::State& state) {
    Engine e;
    Object& wheel = e.createObject("wheel");
    Object& balls = e.createObject("balls", &wheel);
    const int count = static_cast<int>(state.range(0));
    int made = 0;
    for (int ring = 0; made < count; ++ring) {
        for (int r = -ring; r <= ring && made < count; ++r) {
            for (int c = -ring; c <= ring && made < count; ++c) {
                if (std::max({std::abs(r), std::abs(c), std::abs(r + c)}) != ring) continue;
                Object& ball = e.createObject("ball", &balls);
                ball.setLayer(Layers::kBall);
                ball.transform().setLocalPosition({0.67f * (c + 0.5f * r), -0.58f * r});
                ball.addComponent<BoxCollider>(Vec2{0.6f, 0.6f});
                ++made;
            }
        }
    }
    float radius = 0.f;
    for (Object* b : balls.children()) radius = std::max(radius, b->transform().localPosition().length());
    Object& shot = e.createObject("shot");
    shot.setLayer(Layers::kNewBall);
    shot.transform().setPosition({0.f, -radius - 2.f});
    shot.addComponent<CircleCollider>(0.3f);
    shot.addComponent<RigidBody>().setGravityScale(0.f);
    PhysicsWorld& w = physics();
    w.fixedStep(Time::kFixedStep);
    float angle = 0.f, target = 25.f;
    std::size_t hits = 0;
    for (auto _ : state) {
        angle += (target - angle) * (1.f / 60.f);
        if (std::fabs(target - angle) < 0.5f) target = -target;
        wheel.transform().setRotation(angle);
        auto aim = w.raycastAll(shot.transform().position(), {0.2f, 1.f}, 40.f, Layers::bit(Layers::kBall));
        hits = aim.size();
        w.fixedStep(Time::kFixedStep);
    }
    state.counters["colliders"] = static_cast<double>(w.colliderCount());
    state.counters["aim_hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_TurnRoundFieldAndStep)->Arg(140)->Arg(700);

// A step of the same field with nothing moving: the cost of looking for changes.
void BM_StepStillField(benchmark::State& state) {
    Engine e;
    buildField(e, true);
    PhysicsWorld& w = physics();
    for (auto _ : state) w.fixedStep(Time::kFixedStep);
}
BENCHMARK(BM_StepStillField);

}  // namespace

BENCHMARK_MAIN();
