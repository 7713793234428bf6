#pragma once
// Tweens: a position, rotation, scale or any float driven over a duration with an easing curve, movement
// along a Catmull-Rom path through waypoints, and endless rotation. A tween ends exactly at its target,
// calls its completion callback once, and dies with its object. Tweens advance after LateUpdate.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

class Object;

enum class Ease { linear, inQuad, outQuad, inOutQuad, outCubic, inOutCubic, outBack, outElastic, inSine, outSine, inOutSine };
float ease(Ease e, float t);  // t in [0, 1] -> eased progress (0 at 0, 1 at 1)

// A point on the centripetal-free (uniform) Catmull-Rom spline through `points`, t in [0, 1] over the whole path.
Vec2 catmullRom(const std::vector<Vec2>& points, float t);

using TweenId = uint64_t;

class Tweens;

// A handle to configure a tween just made; every call is ignored once the tween has ended.
class TweenHandle {
public:
    TweenHandle() = default;
    TweenHandle(Tweens* owner, TweenId id) : owner_(owner), id_(id) {}
    TweenHandle& setEase(Ease e);
    TweenHandle& setDelay(float seconds);
    TweenHandle& onComplete(std::function<void()> fn);
    TweenHandle& setLocal(bool local = true);  // positions and rotations in the parent's frame
    void kill();
    bool alive() const;
    TweenId id() const { return id_; }

private:
    Tweens* owner_ = nullptr;
    TweenId id_ = 0;
};

class Tweens {
public:
    TweenHandle move(Object& o, Vec2 to, float duration);
    TweenHandle movePath(Object& o, std::vector<Vec2> waypoints, float duration);  // from the current position
    TweenHandle rotate(Object& o, float toDegrees, float duration);
    TweenHandle scale(Object& o, Vec2 to, float duration);
    // Drives a value from `from` to `to`; `owner` (optional) kills the tween when it is destroyed.
    TweenHandle value(float from, float to, float duration, std::function<void(float)> set, Object* owner = nullptr);
    TweenHandle rotateForever(Object& o, float degreesPerSecond);

    void kill(TweenId id);
    void killAll(const Object& o);
    bool alive(TweenId id) const;
    std::size_t count() const { return tweens_.size(); }

    // Advances every tween by `dt` seconds of game time (the engine calls this once per frame).
    void advance(float dt);
    void clear() { tweens_.clear(); }

private:
    friend class TweenHandle;
    enum class Kind { move, path, rotate, scale, value, spin };
    struct Tween {
        TweenId id;
        Kind kind;
        Ref<Object> target;
        bool hasOwner = false;
        float duration = 0.f, elapsed = 0.f, delay = 0.f;
        Ease easing = Ease::linear;
        bool local = false, started = false, dead = false;
        Vec2 fromV{}, toV{};
        float fromF = 0.f, toF = 0.f;
        std::vector<Vec2> path;
        std::function<void(float)> set;
        std::function<void()> done;
    };
    static Tween objectTween(Kind kind, Object& o, float duration);
    Tween* find(TweenId id);
    TweenHandle add(Tween t);
    void begin(Tween& t);
    void apply(Tween& t, float progress);

    std::vector<Tween> tweens_;
    std::vector<Tween> added_;  // made while advancing; joined after the pass
    bool advancing_ = false;
    TweenId nextId_ = 0;
};

}  // namespace wb
