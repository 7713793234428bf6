#pragma once
// bouncer: on every bubble; moves a launcher bubble between the launcher slots (0.3 s linear tweens) and
// grows a match group from its bubble (the same growth as Ball's, which it forwards to).
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Ball;

class bouncer : public Component {
public:
    static constexpr float kMoveSeconds = 0.3f;

    bouncer() = default;
    bouncer(const bouncer&) = default;

    Vec2 tempPosition{};   // the position when the last move started
    Vec2 targetPrepare{};  // the target of the last move; the own position at start
    bool startBounce = false;
    double startTime = 0.0;  // game time when the last move started
    float offset = 0.f;      // row offset of the bubble's field cell
    bool isPaused = false;
    float gameOverBorder = 0.f;

    // Into the launch slot; ready to fire (newBall()) when it arrives. Clears Square::waitForAnim.
    void bounceToCatapult(Vec2 target);
    // To another slot: 0.3 s while Playing, at once in WinProccess, not at all otherwise.
    void bounceTo(Vec2 target);
    // The bubble is ready to fire from the launch slot.
    void newBall();
    void checkNextNearestColor(std::vector<Ref<Ball>>& b, int counter);

    void start() override;

private:
    void beginMove(Vec2 target);
};

}  // namespace wb
