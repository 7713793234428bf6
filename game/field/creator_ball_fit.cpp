// The field fit: after the level is built and after every shot, the whole field (the container "-Meshes")
// moves so that its lowest bubble hangs at y = 0.2 above the launcher. The heights below are world y
// values of the scene's framing (game/scenes/framing.h). A Round wheel is never moved by the fit: its
// height is LockLevelRounded's, which keeps the turning wheel under the score strip (lifted by the fit's
// rules, a low-hanging wheel would turn behind the strip).
#include <algorithm>
#include <limits>
#include <vector>

#include "engine/engine.h"
#include "game/field/cell_occupant.h"
#include "game/field/creator_ball.h"
#include "game/field/field_hooks.h"
#include "game/level/level_data.h"

namespace wb {

namespace {
constexpr float kFollowAbove = -1.3f;     // with rows hidden above, bubbles above this are followed
constexpr float kPullUpBelow = -0.3f;     // bubbles below this always pull the field up
constexpr float kHiddenTopBorder = 5.0f;  // "TopBorder" above this: rows hidden above the view
constexpr float kStopTopBorder = 6.0f;    // a downward move stops once "TopBorder" is at or below this
constexpr float kLowestFloor = 0.27f;     // the container never ends a fit below this
constexpr float kLift = 1.5f;             // with kFollowAbove: brings the lowest bubble to 0.2
constexpr float kRestTopBorder = 5.97f;   // "TopBorder" with the container at rest: row 0 just under the strip
}  // namespace

void creatorBall::MoveLevelDown() {
    startRoutine(MoveUpDownCor(true));
}

Routine creatorBall::MoveUpDownCor(bool /*inGameCheck*/, std::function<void()> /*callback*/) {
    Engine& e = object().engine();
    co_await seconds(0.1);
    levelMoving = true;
    if (FieldHooks::blockGame) FieldHooks::blockGame();

    Ref<Object> container = fieldContainer();
    Ref<Object> top = e.find("TopBorder");
    auto topY = [&top]() {
        return top ? top->transform().position().y : -std::numeric_limits<float>::infinity();
    };

    std::vector<float> recorded;
    bool lowSeen = false;
    const bool wheel = LevelData::GetTarget() == TargetType::Round;
    if (Object* balls = wheel ? nullptr : Meshes.get()) {
        for (Object* child : balls->children()) {
            if (child->isDestroyed()) continue;
            const CellOccupant* b = child->getComponent<CellOccupant>();
            if (!b || b->destroyed) continue;
            const float y = child->transform().position().y;
            if (y > kFollowAbove && topY() > kHiddenTopBorder) {
                recorded.push_back(y);
            } else if (y < kPullUpBelow) {
                recorded.push_back(y);
                lowSeen = true;
            }
        }
    }

    if (!recorded.empty() && container) {
        if (lowSeen) AddMesh();
        float lowest = recorded.front();
        for (float y : recorded) lowest = std::min(lowest, y);
        const Vec2 start = container->transform().position();
        Vec2 targetPos = start + Vec2{0.f, kLift + (kFollowAbove - lowest)};
        // A field whose top row is in view is not lifted so far that the row goes behind the score strip,
        // unless its lowest bubble would then hang too near the launcher (a field taller than the view,
        // whose rows above are meant to go out of sight).
        if (top && topY() <= kRestTopBorder + 0.01f) {
            const float room = std::max(0.f, kRestTopBorder - topY());
            if (targetPos.y - start.y > room && lowest + room >= kFollowAbove) targetPos.y = start.y + room;
        }
        if (targetPos.y < kLowestFloor) targetPos.y = kLowestFloor;
        const bool down = start.y > targetPos.y;

        // Fast at first, slowing down: p = t / (0.5 + t / 1.5) after t seconds, about 1.5 s in all.
        const double t0 = e.time().time;
        float speed = 0.5f;
        while (container) {
            speed += e.time().deltaTime / 1.5f;
            const float p = clamp01(static_cast<float>(e.time().time - t0) / speed);
            container->transform().setPosition(Vec2::lerp(start, targetPos, p));
            co_await endOfFrame();
            if (p >= 1.f) break;
            if (down && topY() <= kStopTopBorder) break;
        }
    }

    levelMoving = false;
    if (FieldHooks::isWaitingForPopup && FieldHooks::isWaitingForPopup() && FieldHooks::onFieldReady) {
        FieldHooks::onFieldReady();
    }
}

}  // namespace wb
