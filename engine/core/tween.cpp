/*
 * Runs timed changes of objects' transforms and of plain float values. The factory methods fill in
 * a tween and hand it to add(), which returns a handle. advance() then steps each live tween once
 * per call, with begin() taking the start value at the first step and apply() writing the eased
 * result. Handles hold an id and look the tween up on every call, so they do nothing once it is
 * dead. Ending or killing a tween only marks it dead, and advance() erases the marked ones after
 * its loop.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"

namespace wb {

float ease(Ease e, float t) {
    t = clamp01(t);
    switch (e) {
        case Ease::linear: return t;
        case Ease::inQuad: return t * t;
        case Ease::outQuad: return t * (2.f - t);
        // Both halves give 0.5 at t = 0.5, so the curve has no jump there.
        case Ease::inOutQuad: return t < 0.5f ? 2.f * t * t : -1.f + (4.f - 2.f * t) * t;
        case Ease::outCubic: {
            float u = t - 1.f;
            return u * u * u + 1.f;
        }
        case Ease::inOutCubic: return t < 0.5f ? 4.f * t * t * t : (t - 1.f) * (2.f * t - 2.f) * (2.f * t - 2.f) + 1.f;
        case Ease::outBack: {
            const float c1 = 1.70158f, c3 = c1 + 1.f;
            float u = t - 1.f;
            // Overshoots before settling: at t = 0.5, u is -0.5 and the result is about 1.088.
            return 1.f + c3 * u * u * u + c1 * u * u;
        }
        case Ease::outElastic: {
            // The formula does not land exactly on 1: at t = 1 it gives about 1.0005.
            if (t == 0.f || t == 1.f) return t;
            const float c4 = 2.f * kPi / 3.f;
            return std::pow(2.f, -10.f * t) * std::sin((t * 10.f - 0.75f) * c4) + 1.f;
        }
        case Ease::inSine: return 1.f - std::cos(t * kPi * 0.5f);
        case Ease::outSine: return std::sin(t * kPi * 0.5f);
        case Ease::inOutSine: return -(std::cos(kPi * t) - 1.f) * 0.5f;
    }
    return t;
}

// Samples a smooth curve through all the points, giving each segment an equal share of t whatever
// its length. With 3 points and t = 0.75, f is 1.5, so the result lies halfway along the second
// segment.
Vec2 catmullRom(const std::vector<Vec2>& pts, float t) {
    if (pts.empty()) return {};
    if (pts.size() == 1) return pts[0];
    const int segments = static_cast<int>(pts.size()) - 1;
    float f = clamp01(t) * static_cast<float>(segments);
    // At t = 1, f equals segments; the cap keeps the last segment with u = 1, which yields the
    // last point.
    int i = std::min(static_cast<int>(f), segments - 1);
    float u = f - static_cast<float>(i);
    // The end segments lack an outer neighbour, so the nearest end point is used twice.
    auto at = [&](int k) { return pts[static_cast<std::size_t>(std::clamp(k, 0, segments))]; };
    Vec2 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    float u2 = u * u, u3 = u2 * u;
    return (p1 * 2.f + (p2 - p0) * u + (p0 * 2.f - p1 * 5.f + p2 * 4.f - p3) * u2 + (p1 * 3.f - p0 - p2 * 3.f + p3) * u3) *
           0.5f;
}

// ---- handles

TweenHandle& TweenHandle::setEase(Ease e) {
    if (auto* t = owner_ ? owner_->find(id_) : nullptr) t->easing = e;
    return *this;
}
TweenHandle& TweenHandle::setDelay(float seconds) {
    // advance() tests the delay on every step, so setting one on a tween already under way pauses
    // it.
    if (auto* t = owner_ ? owner_->find(id_) : nullptr) t->delay = seconds;
    return *this;
}
TweenHandle& TweenHandle::onComplete(std::function<void()> fn) {
    if (auto* t = owner_ ? owner_->find(id_) : nullptr) t->done = std::move(fn);
    return *this;
}
TweenHandle& TweenHandle::setLocal(bool local) {
    // To be set before the first step, because begin() reads the start value in the space chosen
    // by then. Scale tweens ignore it and always use the local scale.
    if (auto* t = owner_ ? owner_->find(id_) : nullptr) t->local = local;
    return *this;
}
void TweenHandle::kill() {
    if (owner_) owner_->kill(id_);
}
bool TweenHandle::alive() const { return owner_ && owner_->alive(id_); }

// ---- tweens

Tweens::Tween* Tweens::find(TweenId id) {
    for (auto& t : tweens_) {
        if (t.id == id && !t.dead) return &t;
    }
    for (auto& t : added_) {
        if (t.id == id && !t.dead) return &t;
    }
    return nullptr;
}

bool Tweens::alive(TweenId id) const { return const_cast<Tweens*>(this)->find(id) != nullptr; }

void Tweens::kill(TweenId id) {
    if (auto* t = find(id)) t->dead = true;
}

void Tweens::killAll(const Object& o) {
    for (auto* list : {&tweens_, &added_}) {
        for (auto& t : *list) {
            if (t.target.get() == &o) t.dead = true;
        }
    }
}

TweenHandle Tweens::add(Tween t) {
    t.id = ++nextId_;
    TweenId id = t.id;
    (advancing_ ? added_ : tweens_).push_back(std::move(t));
    return {this, id};
}

// A tween of an object's transform, owned by (and dying with) that object.
Tweens::Tween Tweens::objectTween(Kind kind, Object& o, float duration) {
    Tween t{};
    t.kind = kind;
    t.target = Ref<Object>(o);
    t.hasOwner = true;
    t.duration = duration;
    return t;
}

TweenHandle Tweens::move(Object& o, Vec2 to, float duration) {
    Tween t = objectTween(Kind::move, o, duration);
    t.toV = to;
    return add(std::move(t));
}

TweenHandle Tweens::movePath(Object& o, std::vector<Vec2> waypoints, float duration) {
    Tween t = objectTween(Kind::path, o, duration);
    t.path = std::move(waypoints);
    return add(std::move(t));
}

TweenHandle Tweens::rotate(Object& o, float toDegrees, float duration) {
    Tween t = objectTween(Kind::rotate, o, duration);
    t.toF = toDegrees;
    return add(std::move(t));
}

TweenHandle Tweens::scale(Object& o, Vec2 to, float duration) {
    Tween t = objectTween(Kind::scale, o, duration);
    t.toV = to;
    return add(std::move(t));
}

TweenHandle Tweens::value(float from, float to, float duration, std::function<void(float)> set, Object* owner) {
    Tween t{};
    t.kind = Kind::value;
    t.target = Ref<Object>(owner);
    // Tells a value tween that never had an owner, which runs on, from one whose owner has gone,
    // which must die.
    t.hasOwner = owner != nullptr;
    t.fromF = from;
    t.toF = to;
    t.duration = duration;
    t.set = std::move(set);
    return add(std::move(t));
}

TweenHandle Tweens::rotateForever(Object& o, float degreesPerSecond) {
    Tween t = objectTween(Kind::spin, o, 0.f);
    t.toF = degreesPerSecond;
    return add(std::move(t));
}

// Runs after any delay, so the tween starts from where the object is by then, not where it was
// when the tween was created.
void Tweens::begin(Tween& t) {
    t.started = true;
    Object* o = t.target.get();
    if (!o) return;
    Transform& tr = o->transform();
    switch (t.kind) {
        case Kind::move: t.fromV = t.local ? tr.localPosition() : tr.position(); break;
        case Kind::path:
            t.fromV = t.local ? tr.localPosition() : tr.position();
            // The curve starts at the object's own position. This also keeps the path non-empty
            // for apply(), even when no waypoints were given.
            t.path.insert(t.path.begin(), t.fromV);
            break;
        case Kind::rotate: t.fromF = t.local ? tr.localRotation() : tr.rotation(); break;
        case Kind::scale: t.fromV = tr.localScale(); break;
        default: break;
    }
}

void Tweens::apply(Tween& t, float progress) {
    // The last step writes the target itself, free of rounding and whatever the easing curve.
    const bool end = progress >= 1.f;
    float e = end ? 1.f : ease(t.easing, progress);
    if (t.kind == Kind::value) {
        if (t.set) t.set(end ? t.toF : lerp(t.fromF, t.toF, e));
        return;
    }
    Object* o = t.target.get();
    if (!o) return;
    Transform& tr = o->transform();
    auto setPos = [&](Vec2 p) { t.local ? tr.setLocalPosition(p) : tr.setPosition(p); };
    switch (t.kind) {
        case Kind::move: setPos(end ? t.toV : Vec2::lerp(t.fromV, t.toV, e)); break;
        case Kind::path: setPos(end ? t.path.back() : catmullRom(t.path, e)); break;
        case Kind::rotate: {
            // Plain interpolation with no shortest way round: from 350 to 10 turns back through
            // 340 degrees.
            float r = end ? t.toF : lerp(t.fromF, t.toF, e);
            t.local ? tr.setLocalRotation(r) : tr.setRotation(r);
            break;
        }
        case Kind::scale: tr.setLocalScale(end ? t.toV : Vec2::lerp(t.fromV, t.toV, e)); break;
        default: break;
    }
}

void Tweens::advance(float dt) {
    advancing_ = true;
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        Tween& t = tweens_[i];
        if (t.dead) continue;
        if (t.hasOwner && !t.target) {
            t.dead = true;  // its object is gone: the tween dies silently
            continue;
        }
        float step = dt;
        if (t.delay > 0.f) {
            // With a delay of 0.05 and steps of 0.02, the third step leaves -0.01, so the tween
            // starts with 0.01 s already run.
            t.delay -= dt;
            if (t.delay > 0.f) continue;
            step = -t.delay;  // the part of the frame after the delay
            t.delay = 0.f;
        }
        if (!t.started) begin(t);
        // A spin has no end: it skips progress and completion, and stops only when killed or when
        // its object is gone.
        if (t.kind == Kind::spin) {
            if (Object* o = t.target.get()) o->transform().rotate(t.toF * step);
            continue;
        }
        t.elapsed += step;
        // A duration of zero or less finishes on the first step.
        float progress = t.duration > 0.f ? t.elapsed / t.duration : 1.f;
        apply(t, progress);
        // The setter called by apply() may have killed this tween, in which case its completion
        // callback must not run.
        if (progress >= 1.f && !t.dead) {
            // Marked dead before the callback, so its handle already reports it as finished there.
            t.dead = true;
            auto done = std::move(t.done);
            if (done) done();
        }
    }
    advancing_ = false;
    std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
    // Tweens added during the loop join now and take their first step in the next call; those
    // killed meanwhile are dropped.
    for (auto& t : added_) {
        if (!t.dead) tweens_.push_back(std::move(t));
    }
    added_.clear();
}

}  // namespace wb
