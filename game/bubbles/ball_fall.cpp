// Ball: neighbour lists, the support search of the alone-bubble pass, and the fall of a dropped bubble.
#include "engine/engine.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

namespace {
// Above the level's background picture (order 0 of its layer), below everything of the field.
constexpr int kFallingSortOrder = 50;
}  // namespace

namespace {
constexpr float kNeighbourRadius = 0.5f;  // the connect pass's circle around a bubble's centre
constexpr std::size_t kMaxNeighbours = 8;
constexpr float kAnchorDepth = 0.5f;      // bubbles at most this far below "TopBorder" hang from it
constexpr float kSupportDistance = 0.9f;  // the support search follows neighbours this close
constexpr float kFallGravity = 0.75f;
constexpr float kFallRadius = 0.01f;
}  // namespace

void Ball::connectNearBalls() {
    static thread_local std::vector<Collider*> found;
    PhysicsWorld::of(object().engine())
        .overlapCircle(transform().position(), kNeighbourRadius, found, Layers::bit(Layers::kBall));
    nearBalls.clear();
    for (Collider* c : found) {
        if (nearBalls.size() >= kMaxNeighbours) break;
        if (&c->object() == &object()) continue;
        if (Ball* b = c->object().getComponent<Ball>()) nearBalls.emplace_back(b);
    }
    countNEarBalls = static_cast<int>(nearBalls.size());
}

std::vector<Ref<Ball>>& Ball::addFrom(const std::vector<Ref<Ball>>& b, std::vector<Ref<Ball>>& b2) {
    for (const Ref<Ball>& r : b) {
        if (!ShotRecord::findInArray(b2, r.get())) b2.push_back(r);
    }
    return b2;
}

bool Ball::checkNearestBall(std::vector<Ref<Ball>>& b) {
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return false;
    const Object* top = m->TopBorder.get();
    const Vec2 pos = transform().position();
    // A Round field turns about its centre piece, so its bubbles hang from the piece, not from the top
    // border left behind above the wheel: there a turn can lift every bubble out of the border's reach,
    // and the whole wheel, the piece with it, would drop and leave a goal that can no longer be reached.
    const bool anchor = LevelData::GetTarget() == TargetType::Round
                            ? object().tag() == "centerball"
                            : top && top->transform().position().y - pos.y <= kAnchorDepth;
    if (anchor || m->inControlArray(this)) {
        m->addToControlArray(b);
        b.clear();
        newSupportSearch();
        return true;
    }
    b.emplace_back(this);
    searchMark_ = searchGeneration_;
    for (std::size_t i = 0; i < nearBalls.size(); ++i) {
        Ball* n = nearBalls[i].get();
        if (!n || n->object().layer() != Layers::kBall) continue;
        const float d = Vec2::distance(pos, n->transform().position());
        if (d <= 0.f || d > kSupportDistance || n->searchMark_ == searchGeneration_) continue;
        if (n->checkNearestBall(b)) return true;
    }
    return false;
}

void Ball::StartFall() {
    if (falling) return;
    ReleaseBug();
    Object& o = object();
    Engine& e = o.engine();
    o.setTag("Destroy");
    setEnabled(false);
    if (Square* sq = square.get()) sq->Busy(nullptr);

    const TargetType goal = LevelData::GetTarget();
    if (isTarget && goal == TargetType::Top) {
        if (ShotHooks::topTargetRemoved) ShotHooks::topTargetRemoved(*this);
        if (Object* star = e.resources().loadTemplate("Prefabs/TargetStar"))
            e.instantiate(*star, transform().position(), 0.f);
    } else if (isTarget && goal == TargetType::RescuePets && ShotHooks::flyToTarget) {
        ShotHooks::flyToTarget(*this);
    }

    setTarget = false;
    o.setParent(nullptr, true);
    o.setLayer(Layers::kFallingBall);
    // A falling bubble drops behind the side walls and the bubbles still hanging, and into the pots.
    setSpriteLayer(o, SortingLayers::kBackground);
    setSpriteOrder(o, kFallingSortOrder);
    for (const Ref<Object>& p : prefabList) {
        if (Object* d = p.get()) {
            if (spriteOf(*d)) setSpriteLayer(*d, SortingLayers::kBackground);
            for (Object* child : d->children()) {
                if (spriteOf(*child)) setSpriteLayer(*child, SortingLayers::kBackground);
            }
        }
    }
    SetOrderPrefabs();

    // The shapes are settled before the body exists, so the physics world builds each once: the falling
    // bubble is carried by its small circle alone (its box would only meet the walls and the pots, which
    // the circle meets too).
    if (BoxCollider* box = boxCollider()) box->setEnabled(false);
    CircleCollider* circle = circleCollider();
    if (circle) {
        circle->setEnabled(false);
        circle->setTrigger(false);
        circle->setRadius(kFallRadius);
    }
    RigidBody* body = o.getComponent<RigidBody>();
    if (!body) body = &o.addComponent<RigidBody>();
    rb = body;
    body->setKinematic(false);
    body->setGravityScale(kFallGravity);
    body->setFreezeRotation(true);
    Random& rnd = Random::global();
    const float fx = static_cast<float>(rnd.range(-150, 149));
    const float fy = static_cast<float>(rnd.range(210, 329));
    body->addRelativeForce({fx, fy});
    if (circle) circle->setEnabled(true);
    falling = true;
    if (ShotRecord* m = ShotRecord::Instance()) m->trackFalling(*this);
}

}  // namespace wb
