// The connect pass over the whole field in one go (see mainscript::connectNeighbours).
#include <cstddef>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/shooting/mainscript.h"

namespace wb {

namespace {
constexpr float kRadius = 0.5f;
constexpr std::size_t kMax = 8;

// Whether the handles lead to exactly these bubbles, in this order.
bool sameBalls(const std::vector<Ref<Ball>>& have, const std::vector<Ball*>& want) {
    if (have.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (have[i].get() != want[i]) return false;
    }
    return true;
}
}  // namespace

void mainscript::connectNeighbours(const std::vector<Ball*>& balls) {
    if (balls.empty()) return;
    OverlapBatch field =
        PhysicsWorld::of(balls.front()->object().engine()).overlapBatch(Layers::bit(Layers::kBall));
    connectNeighbours(balls, field);
}

void mainscript::connectNeighbours(const std::vector<Ball*>& balls, OverlapBatch& field) {
    if (balls.empty()) return;
    field.refresh();
    // The bubble of each collider the batch holds, looked up once instead of once per neighbour.
    std::vector<Ball*> ballOf(field.size());
    for (std::size_t i = 0; i < field.size(); ++i)
        ballOf[i] = field.collider(i)->object().getComponent<Ball>();
    std::vector<uint32_t> hits;
    std::vector<Ball*> found;
    found.reserve(kMax);
    for (Ball* b : balls) {
        // As Ball::connectNearBalls: the hits in creation order, itself and objects without a bubble left
        // out, at most kMax.
        field.overlapPositions(b->transform().position(), kRadius, hits);
        found.clear();
        for (uint32_t i : hits) {
            if (found.size() >= kMax) break;
            if (ballOf[i] && ballOf[i] != b) found.push_back(ballOf[i]);
        }
        // Most bubbles keep their neighbours from pass to pass: their handles stay as they are.
        if (!sameBalls(b->nearBalls, found)) {
            b->nearBalls.clear();
            for (Ball* n : found) b->nearBalls.emplace_back(n);
        }
        b->countNEarBalls = static_cast<int>(b->nearBalls.size());
    }
}

}  // namespace wb
