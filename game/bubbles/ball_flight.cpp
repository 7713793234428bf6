// Ball: the life of a shot: the release from the launcher, the flight with its wall bounces, the contacts
// that stop it, the search for a free cell, the shock ripple, and the hand-over to matching.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "game/bubbles/ball.h"
#include "game/bubbles/bouncer.h"
#include "game/bubbles/flame_trail.h"
#include "game/field/creator_ball.h"
#include "game/field/lock_level_rounded.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/bubbles/shot_record.h"
#include "game/bubbles/shot_hooks.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr float kFlightSpeed = 15.f;     // world units per second
// With the limits of 15 and 20, fixedUpdate scales a shot at 6 up to 15 and one at 30 down to 20,
// and leaves one at 17 alone.
constexpr float kMaxFlightSpeed = 20.f;  // speeds from 15 to 20 are left as they are
constexpr float kFlattest = 1.5f;        // a vertical speed below this ...
constexpr float kFlatLift = 1.7f;        // ... becomes this
constexpr float kLostBelow = -7.f;       // a launcher bubble or shot this low is removed
constexpr float kStuckAbove = 10.f;      // a shot this high is stopped and snapped
constexpr float kCellProbe = 0.1f;       // the first circle of the cell search
constexpr float kSearchStep = 0.2f;      // the growing circle of the cell search
constexpr float kStoppedBox = 0.6f;
// Counts entries in the shared animTable, so it bounds the ripple across the whole recursion, not
// per bubble.
constexpr int kRippleLimit = 50;
constexpr float kRippleRadius = 0.5f;
constexpr float kRippleForce = 0.15f;
constexpr float kLookAheadSeconds = 0.2f;
constexpr float kLookAheadSide = 0.3f;

// An all-zero vector stands for "no point set" throughout the flight: no predicted cell, no
// target, no velocity. The exact comparison works because these values are assigned as zero, not
// calculated.
bool isZero(Vec2 v) {
    return v.x == 0.f && v.y == 0.f;
}
bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}
bool startsWith(const std::string& s, const char* part) {
    return s.rfind(part, 0) == 0;
}
}  // namespace

// ---- release --------------------------------------------------------------------------------------------

void Ball::update() {
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return;
    Engine& e = object().engine();
    const ShotAim aim = m->shotAim();
    // A pointer shot needs a press that began in play, off the interface and the swap button.
    if (aim.released && !launched && !setTarget && !m->newBall2 && newBall && !m->gameOver &&
        (aim.byKeys || m->releaseShoots())) {
        const GameState st = GameEvent::currentStatus();
        if (st == GameState::Playing || st == GameState::WaitForTarget2) {
            const Vec2 w = aim.aim;
            if (w.y > m->lowerLineAngle && !ShotRecord::StopControl && w.y < m->topBorderForTouchInput) {
                StartBall(w, m->BallOnLine[0].get(), m->touchTheBorder[0], true);
            }
        }
    }

    // A freed bug boards the plain bubble waiting in the launcher.
    if (!m->freedBugs.empty() && newBall && !launched && !setTarget && !colorBoost &&
        powerUp_ == Powerups::NONE && !isBugShot() && m->boxCatapult && m->boxCatapult->Busy() == this &&
        GameEvent::currentStatus() == GameState::Playing) {
        BecomeBug(m->freedBugs.front());
        m->freedBugs.erase(m->freedBugs.begin());
    }

    const float y = transform().position().y;
    if (y < kLostBelow) {
        e.destroy(object());
        return;
    }
    if (y > kStuckAbove && setTarget) {
        Object* container = m->Balls.get();
        Object* first = nullptr;
        if (container) {
            for (Object* c : container->children()) {
                if (!c->isDestroyed()) {
                    first = c;
                    break;
                }
            }
        }
        if (!first) {
            // An empty field: the shot is removed, and the end of the shot runs so play goes on.
            destroy(false, nullptr, {});
            m->SeekAndDestroyAloneBall();
        } else if (isBugShot()) {
            BugLeaves();
        } else if (y > first->transform().position().y) {
            logInfo("Stop ball called from update");
            StopBall(true, nullptr);
        }
    }
}

void Ball::StartBall(Vec2 worldPos_, Ball* targetBall_, bool touchTheBorder_, bool loseMove) {
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return;
    Object& o = object();
    if (GameEvent::currentStatus() != GameState::WinProccess) GameEvent::changeStatus(GameState::BlockedGame);
    if (loseMove) LevelData::LimitAmount(LevelData::LimitAmount() - 1.f);
    m->hideAimBoost();
    m->destroyingBalls.clear();

    worldPos = worldPos_;
    touchTheBorder = touchTheBorder_;
    targetBall = targetBall_;
    finalPosition = (targetBall && !isZero(m->finalTargetPosition)) ? m->finalTargetPosition : Vec2{};
    // A bug flies on past its predicted cell: after a wall it keeps its reflected course.
    if (isBugShot()) finalPosition = {};
    NotSorting = false;
    OnThrew.raise();

    if (powerUp_ == Powerups::TRIPLE && m->lauchingBall.get() == this) {
        if (creatorBall* c = creatorBall::Instance.get()) {
            for (int k = 1; k <= 2; ++k) {
                Ball* side = c->createBall(transform().position(), ItemColor::random, false, 1, nullptr);
                if (!side) continue;
                side->num = k;
                side->SetupBall(true, 1, ItemKind_);
                side->PowerUp(powerUp_);
                if (BoxCollider* box = side->boxCollider()) box->setTrigger(true);
                if (CircleCollider* circle = side->circleCollider()) {
                    circle->setTrigger(true);
                    circle->setEnabled(false);
                }
                const auto i = static_cast<std::size_t>(k);
                side->StartBall(m->collidingPoints[i], m->BallOnLine[i].get(), m->touchTheBorder[i], false);
            }
        }
    }

    Vec2 point = worldPos_;
    if (targetBall && !touchTheBorder && !isZero(m->finalTargetPosition)) point = m->finalTargetPosition;

    launched = true;
    if (fireBall) attachFlameTrail(*this);
    playSoundElement(&SoundBase::swish, 0);
    const Vec2 pos = transform().position();
    mTouchOffsetX = point.x - pos.x;
    mTouchOffsetY = point.y - pos.y;
    const float a = std::atan2(mTouchOffsetY, mTouchOffsetX);
    xOffset = std::cos(a);
    yOffset = std::sin(a);
    speed = {xOffset, yOffset};

    if (CircleCollider* circle = circleCollider()) {
        circle->setTrigger(true);
        circle->setEnabled(true);
    }
    target = point;
    setTarget = true;
    dropTarget = pos;
    if (InitScript::Instance) InitScript::Instance->BoostActivated = false;
    m->newBall = this;
    m->newBall2 = this;

    if (RigidBody* body = rb.get() ? rb.get() : o.getComponent<RigidBody>()) {
        body->setVelocity({0.f, 0.f});
        body->addForce((target - dropTarget) * 10.f);
    }
    startRoutine(lookAhead(speed));
}

// ---- flight ---------------------------------------------------------------------------------------------

void Ball::fixedUpdate() {
    if (GameEvent::currentStatus() == GameState::GameOver) return;
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return;
    Object& o = object();
    if (stopedBall) {
        transform().setPosition(meshPos);
        stopedBall = false;
        if (o.layer() == Layers::kNewBall) {
            o.setLayer(Layers::kBall);
            m->checkBall = this;
            if (BoxCollider* box = boxCollider()) box->setTrigger(false);
            if (CircleCollider* circle = circleCollider()) circle->setEnabled(false);
            setEnabled(false);
        }
        return;
    }
    if (!setTarget) return;
    RigidBody* body = rb.get();
    if (!body) return;
    const Vec2 pos = transform().position();
    Vec2 v = body->velocity();
    if (!(pos == target)) {
        const double now = o.engine().time().time;
        if (!isPaused && (m->dropDownTime == 0.0 || now > m->dropDownTime)) {
            const float s = v.length();
            if (s > kMaxFlightSpeed) {
                v = v / (s / kMaxFlightSpeed);
            } else if (s > 0.f && s < kFlightSpeed) {
                v = v / (s / kFlightSpeed);
            }
        }
        if (v.y > 0.f && v.y < kFlattest) v.y = kFlatLift;
    }
    if ((pos.x <= m->leftBorder && target.x < 0.f) || (pos.x >= m->rightBorder && target.x > 0.f)) {
        target.x = -target.x;
        v.x = -v.x;
        if (touchTheBorder && targetBall && !isZero(finalPosition)) {
            target = finalPosition;
            v = (finalPosition - pos).normalized() * 10.f;
        }
    }
    body->setVelocity(v);

    // A shot flying to its predicted cell stops there even when its circle does not reach the aimed
    // bubble's box (a cell beside the bubble lies 0.67 away, the shapes reach 0.625).
    // A bug shot never stops at a cell; a shot that reaches a black hole's side is at the hole.
    if (targetBall && !isZero(finalPosition) && target == finalPosition && !isBugShot()) {
        const float step = v.length() * o.engine().time().fixedDeltaTime;
        if (Vec2::distance(pos, finalPosition) <= step) {
            if (targetBall->object().compareTag("black_hole") && shotInPlay()) {
                SwallowIntoBlackHole(targetBall->object());
                return;
            }
            transform().setPosition(finalPosition);
            StopBall(true, targetBall ? &targetBall->object() : nullptr);
            return;
        }
    }

    if (pos.y <= m->bottomBorder && target.y < 0.f) {
        ExplEffect();
        StopBall(false, nullptr);
        return;
    }
    if ((pos.y <= -10.f || pos.y >= 5.f) && fireBall && !destroyed) {
        launched = false;
        setTarget = false;
        m->DestroySingle(o);
        m->checkBall = this;
    }
}

// Runs beside the flight and repeatedly looks for the bubble the shot will meet, so that the
// meshes around that bubble are enabled before the shot arrives. It ends when target becomes zero,
// which StopBall and SwallowIntoBlackHole bring about.
Routine Ball::lookAhead(Vec2 firstDirection) {
    PhysicsWorld& world = PhysicsWorld::of(object().engine());
    std::vector<RaycastHit> hits;
    while (!isZero(target)) {
        // On the first pass the body may not have moved yet, so the launch direction stands in for
        // its velocity. Later passes follow the real course, bounces included.
        Vec2 dir = firstDirection;
        if (RigidBody* body = rb.get(); body && !isZero(body->velocity()))
            dir = body->velocity().normalized();
        const Vec2 pos = transform().position();
        // At right angles to the course: for a shot going straight up, (0, 1), this is (0.3, 0).
        // The three parallel rays cover a strip 0.6 wide, so a bubble the shot would only graze is
        // seen as well.
        const Vec2 side{dir.y * kLookAheadSide, -dir.x * kLookAheadSide};
        hits.clear();
        for (Vec2 from : {pos, pos + side, pos - side}) {
            for (const RaycastHit& h : world.raycastAll(from, dir, 10000.f, Layers::bit(Layers::kBall)))
                hits.push_back(h);
        }
        const RaycastHit* nearest = nullptr;
        float best = 0.f;
        for (const RaycastHit& h : hits) {
            // Measured to the bubble's centre and not to the hit point, so a ray that clips a
            // bubble's edge does not change the order.
            const float d = Vec2::distance(pos, h.object->transform().position());
            if (!nearest || d < best) {
                nearest = &h;
                best = d;
            }
        }
        if (nearest) {
            if (Ball* b = nearest->object->getComponent<Ball>(); b && b->square)
                b->square->EnableMeshesAround();
        }
        // At a speed of 15 the shot travels 3 units between two looks.
        co_await seconds(kLookAheadSeconds);
    }
}

// ---- contacts -------------------------------------------------------------------------------------------

void Ball::onTriggerEnter(Collider& other) {
    contact(other.object());
}

void Ball::onCollisionEnter(const Collision& c) {
    if (c.object) contact(*c.object);
}

void Ball::contact(Object& other) {
    ShotRecord* m = ShotRecord::Instance();
    if (!m || other.isDestroyed() || !setTarget) return;
    const std::string& otherName = other.name();
    const std::string& ownName = object().name();
    const bool gapPath = static_cast<bool>(m->reverseMesh[0]);

    if (contains(otherName, "ball") && !contains(ownName, "bug") && !gapPath) {
        Ball* ob = other.getComponent<Ball>();
        if (!ob || ob->enabled()) return;
        if (other.compareTag("black_hole") && shotInPlay()) {
            SwallowIntoBlackHole(other);
            return;
        }
        if (fireBall) {
            const std::string& tag = other.tag();
            if (contains(tag, "animal") || contains(tag, "empty") || contains(tag, "centerball")) return;
            --fireBallLimit;
            if (fireBallLimit >= 1) {
                m->DestroySingle(other);
            } else {
                StopBall(true, nullptr);
                m->destroyBallsArray(fireballArray, 0.1f, false, {});
            }
            return;
        }
        if (targetBall) {
            if (ob != targetBall.get()) return;
            if (!isZero(finalPosition)) transform().setPosition(finalPosition);
        }
        StopBall(true, &other);
        return;
    }
    if (startsWith(otherName, "ball") && startsWith(ownName, "bug") && !gapPath) {
        if (Ball* ob = other.getComponent<Ball>(); ob && !ob->enabled()) EatByBug(*ob);
        return;
    }
    const TargetType goal = LevelData::GetTarget();
    if (otherName == "TopBorder" && (goal == TargetType::Top || goal == TargetType::RescuePets) &&
        !findMesh) {
        if (isBugShot()) {
            BugLeaves();
            return;
        }
        StopBall(true, nullptr);
        if (fireBall) m->destroyBallsArray(fireballArray, 0.1f, false, {});
    }
}

// ---- stopping and the cell search -----------------------------------------------------------------------

void Ball::StopBall(bool pulltoMesh, Object* otherBall) {
    ShotRecord* m = ShotRecord::Instance();
    if (!m) return;
    launched = true;
    m->latestLaunchedBall = this;
    ShotRecord::lastBall = transform().position();

    creatorBall* c = creatorBall::Instance.get();
    const auto n = static_cast<std::size_t>(std::clamp(num, 0, 2));
    const Square* around = nullptr;
    if (Ball* aimed = m->BallOnLine[n].get()) {
        around = aimed->square.get();
    } else if (otherBall) {
        if (Ball* ob = otherBall->getComponent<Ball>()) around = ob->square.get();
    }
    if (c && around) c->EnableGridCollidersAroundSquare(*around);

    target = {};
    setTarget = false;
    if (RigidBody* body = rb.get()) body->setVelocity({0.f, 0.f});
    findMesh = true;
    if (BoxCollider* box = boxCollider()) {
        box->setOffset({0.f, 0.f});
        box->setSize({kStoppedBox, kStoppedBox});
    }
    if (pulltoMesh) {
        startRoutine(cellSearch({}));
    } else {
        // A shot lost below the field ends here: it is removed and the shot's end runs, so play goes on
        // instead of waiting for a bubble that will never land.
        findMesh = false;
        newBall = false;
        m->SeekAndDestroyAloneBall();
        object().engine().destroy(object());
    }
    m->reverseMesh[n].reset();
}

void Ball::offerCell(Collider& c) {
    Square* sq = c.object().getComponent<Square>();
    if (!sq) {
        if (ShotRecord* m = ShotRecord::Instance()) m->DestroySingle(object());
        return;
    }
    if (sq->Busy()) return;
    stopedBall = true;
    findMesh = false;
    const Vec2 cell = sq->transform().position();
    if (meshPos.y <= cell.y) {
        meshPos = cell;
        chosenCell_ = sq;
    }
}

Routine Ball::cellSearch(std::function<void()> callback) {
    Engine& e = object().engine();
    ShotRecord* m = ShotRecord::Instance();
    if (m && m->Balls) object().setParent(m->Balls.get(), true);
    if (RigidBody* body = object().getComponent<RigidBody>()) e.destroy(*body);
    rb.reset();
    co_await nextFixedStep();

    PhysicsWorld& world = PhysicsWorld::of(e);
    dropTarget = transform().position();
    chosenCell_.reset();
    float radius = kSearchStep;
    std::vector<Collider*> found;
    const uint32_t cells = Layers::bit(Layers::kMesh);
    while (findMesh) {
        const Vec2 pos = transform().position();
        world.overlapCircle(pos, kCellProbe, found, cells);
        std::stable_sort(found.begin(), found.end(), [pos](Collider* a, Collider* b) {
            return Vec2::distance(pos, a->object().transform().position()) <
                   Vec2::distance(pos, b->object().transform().position());
        });
        for (Collider* col : found) offerCell(*col);
        if (findMesh) {
            world.overlapCircle(pos, radius, found, cells);
            for (Collider* col : found) offerCell(*col);
        }
        if (Square* chosen = chosenCell_.get()) {
            chosen->Busy(this);
            if (bouncer* bo = object().getComponent<bouncer>()) bo->offset = chosen->offset;
            if (LevelData::GetTarget() == TargetType::Round) {
                if (LockLevelRounded* round = LockLevelRounded::Instance.get()) round->Rotate(target, pos);
            }
        }
        if (findMesh) {
            radius += kSearchStep;
            co_await nextFixedStep();
        }
    }
    m = ShotRecord::Instance();
    if (!m) co_return;
    m->connectNearBallsGlobal();
    if (chosenCell_) {
        m->animTable.clear();
        // The field stands still while the ripple runs through it (the nudges start at the next step):
        // its queries go to the bubbles as the connect pass just filed them.
        PlayHitAnim(transform().position(), m->animTable, m->fieldOverlaps());
    }
    AfterStopBall();
    co_await seconds(0.5);
    if (creatorBall* c = creatorBall::Instance.get()) c->OffGridColliders();
    if (callback) callback();
}

void Ball::AfterStopBall() {
    DestroyMatchColors();
    ExecutPowerupsAround([] {});
    if (ItemKind_.itemType == ItemTypes::Simple) CheckNearBreakable();
    if (ShotRecord* m = ShotRecord::Instance())
        m->BallOnLine[static_cast<std::size_t>(std::clamp(num, 0, 2))].reset();
    newBall = false;
}

// ---- the shock ripple -----------------------------------------------------------------------------------

void Ball::PlayHitAnim(Vec2 newBallPos, AnimTable& animTable, OverlapBatch& field) {
    std::vector<Collider*> found;
    field.overlapCircle(transform().position(), kRippleRadius, found);
    for (Collider* c : found) {
        Object& o = c->object();
        // The table holds the bubbles already reached, keyed by serial. Neighbours lie in each
        // other's circles, so without it the recursion would go back and forth between them.
        if (&o == &object() || animTable.count(o.serial())) continue;
        if (animTable.size() >= kRippleLimit) break;
        if (Ball* b = o.getComponent<Ball>()) b->PlayHitAnimCorStart(newBallPos, kRippleForce, animTable, field);
    }
    // The landed bubble starts the ripple without being in the table. Unless a neighbour has
    // already reached it, it is added here with no extra force and recoils from the first bubble
    // found.
    if (!found.empty() && !animTable.count(object().serial())) {
        PlayHitAnimCorStart(found.front()->object().transform().position(), 0.f, animTable, field);
    }
}

// Nudges one bubble and passes the ripple on from it. A bubble still moving from an earlier ripple
// is left out, since a second nudge would take its displaced position as the place to return to.
void Ball::PlayHitAnimCorStart(Vec2 newBallPos, float force, AnimTable& animTable, OverlapBatch& field) {
    if (animStarted) return;
    animStarted = true;
    animTable[object().serial()] = Ref<Object>(&object());
    // The centre piece stays still but still hands the ripple on to its neighbours.
    if (!object().compareTag("centerball")) {
        startRoutine(nudge(newBallPos, force));
    } else {
        animStarted = false;
    }
    PlayHitAnim(newBallPos, animTable, field);
}

// Moves the bubble a little away from the impact and back again. Closer bubbles get more force and
// so move both farther and faster.
Routine Ball::nudge(Vec2 newBallPos, float force) {
    co_await nextFixedStep();
    Transform& t = transform();
    const Vec2 start = t.localPosition();
    const float d = Vec2::distance(t.position(), newBallPos);
    // At a distance of 0.67 with a force of 0.15 this gives about 1.64: the bubble moves 0.164
    // units, and each leg takes 1 / (1.64 * 5), about 0.12 seconds.
    force += 1.f / d;
    Vec2 dir = (t.position() - newBallPos).normalized();
    // The field container turns on Round levels: the nudge is made in its frame.
    if (Object* parent = object().parent(); parent && parent->parent())
        dir = dir.rotated(-parent->parent()->transform().rotation());
    const Vec2 goal = start + dir * (force / 10.f);
    auto stillHere = [this] { return !destroyed && !falling && !isDestroyed(); };
    // A bubble lying exactly on the impact point has distance zero, so the force becomes infinite.
    // Both legs are then skipped, because such a goal would throw the bubble out of the field.
    if (std::isfinite(goal.x) && std::isfinite(goal.y) && std::isfinite(force)) {
        for (int leg = 0; leg < 2; ++leg) {
            const Vec2 from = leg == 0 ? start : goal;
            const Vec2 to = leg == 0 ? goal : start;
            const double t0 = object().engine().time().time;
            for (;;) {
                const float p = static_cast<float>(object().engine().time().time - t0) * force * 5.f;
                t.setLocalPosition(Vec2::lerp(from, to, std::min(p, 1.f)));
                if (p >= 1.f) break;
                co_await nextFrame();
                // Matching goes on while the ripple runs, so the bubble may burst or drop between
                // frames. Its position is then left alone, since a falling bubble belongs to
                // physics.
                if (!stillHere()) {
                    animStarted = false;
                    co_return;
                }
            }
        }
    }
    // Puts back the exact starting point, so repeated ripples do not slowly shift the bubble off
    // its cell.
    t.setLocalPosition(start);
    animStarted = false;
}

// ---- after a win ----------------------------------------------------------------------------------------

void Ball::PushBallAFterWin() {
    playSound(&SoundBase::bubble_cannon);
    if (BoxCollider* box = boxCollider()) {
        box->setOffset({0.f, 0.f});
        box->setSize(kPushedOutSize);
    }
    RigidBody* body = object().getComponent<RigidBody>();
    if (body) {
        // With both shapes off, the bubble flies out without bumping into others.
        if (BoxCollider* box = boxCollider()) box->setEnabled(false);
        if (CircleCollider* circle = circleCollider()) circle->setEnabled(false);
    }
    setTarget = true;
    target = {static_cast<float>(Random::global().range(-3, 2)), 2.f};
    if (body) body->addForce(target - dropTarget);
    object().setTag("Destroy");
    // The random delay spreads the bursts, so bubbles pushed out together do not pop in the same
    // instant.
    startRoutine(pushOutAfterWin(Random::global().rangeFloat(0.6f, 0.75f)));
}

Routine Ball::pushOutAfterWin(float delay) {
    co_await seconds(delay);
    destroy(false, nullptr, {});
}

}  // namespace wb
