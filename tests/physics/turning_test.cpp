// A turning frame of many body-less colliders (a round field of bubbles over its grid of cells) is placed
// in Box2D only piece by piece, where a moving body comes near. Everything seen from outside must be as
// if the whole frame were placed at every step and before every query (lazyPlacement off): the same
// query results and bounds to the last bit, the same contacts and triggers at the same steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/physics.h"

namespace {

using namespace wb;

constexpr float kFrame = 1.f / 60.f;

std::string bits(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    return buf;
}
std::string bits(Vec2 v) { return bits(v.x) + "," + bits(v.y); }

// The wheel: bubbles in hexagonal rings around its centre (under a child "balls", as the game keeps
// them), a grid of cells behind them and a trigger ring piece, all under the turning object "wheel".
struct Wheel {
    Object* wheel = nullptr;
    std::vector<Object*> parts;

    explicit Wheel(Engine& e, int bubbles = 127) {
        wheel = &e.createObject("wheel");
        wheel->transform().setPosition({0.f, 2.f});
        Object& balls = e.createObject("balls", wheel);
        int made = 0;
        for (int ring = 0; made < bubbles; ++ring) {
            for (int r = -ring; r <= ring && made < bubbles; ++r) {
                for (int c = -ring; c <= ring && made < bubbles; ++c) {
                    if (std::max({std::abs(r), std::abs(c), std::abs(r + c)}) != ring) continue;
                    Object& b = e.createObject("b" + std::to_string(made++), &balls);
                    b.setLayer(Layers::kBall);
                    b.transform().setLocalPosition({0.67f * (c + 0.5f * r), -0.58f * r});
                    b.addComponent<BoxCollider>(Vec2{0.6f, 0.6f});
                    parts.push_back(&b);
                }
            }
        }
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 11; ++c) {
                Object& cell = e.createObject("cell" + std::to_string(r) + "_" + std::to_string(c), wheel);
                cell.setLayer(Layers::kMesh);
                cell.transform().setLocalPosition({0.67f * (c - 5) + (r % 2 ? 0.33f : 0.f), 7.f - 0.58f * r});
                cell.transform().setLocalScale({0.67f, 0.58f});
                cell.addComponent<BoxCollider>(Vec2{1.f, 1.f});
                parts.push_back(&cell);
            }
        }
        Object& ring = e.createObject("ring", wheel);
        ring.setLayer(Layers::kPot);
        ring.transform().setLocalPosition({4.5f, 0.f});
        ring.transform().setLocalRotation(30.f);
        ring.addComponent<BoxCollider>(Vec2{0.5f, 3.f}).setTrigger(true);
        parts.push_back(&ring);
    }

    // Eases the turn towards `target` degrees by a sixtieth of the gap, as the round field does.
    void ease(float target) {
        const float now = wheel->transform().rotation();
        wheel->transform().setRotation(now + (target - now) * (1.f / 60.f) * 4.f);
    }
};

Object& makeShot(Engine& e, const std::string& name, Vec2 at, Vec2 velocity, bool trigger) {
    Object& shot = e.createObject(name);
    shot.setLayer(Layers::kNewBall);
    shot.transform().setPosition(at);
    shot.addComponent<CircleCollider>(0.3f).setTrigger(trigger);
    RigidBody& rb = shot.addComponent<RigidBody>();
    rb.setGravityScale(0.f);
    rb.setFreezeRotation(true);
    rb.setVelocity(velocity);
    return shot;
}

void hitsInto(std::string& log, const char* what, const std::vector<RaycastHit>& hits) {
    log += what;
    for (const RaycastHit& h : hits)
        log += " " + h.object->name() + "@" + bits(h.distance) + "/" + bits(h.point) + "/" + bits(h.normal);
    log += "\n";
}

// Every kind of query, asked from around the launcher and inside the field.
void queriesInto(std::string& log, PhysicsWorld& w, const Wheel& field) {
    const uint32_t ball = Layers::bit(Layers::kBall), cells = Layers::bit(Layers::kMesh);
    const uint32_t notCells = Layers::kAll & ~cells;
    const Vec2 launcher{0.f, -9.f};
    for (Vec2 dir : {Vec2{0.f, 1.f}, Vec2{0.3f, 1.f}, Vec2{-0.45f, 1.f}, Vec2{1.f, 0.2f}}) {
        hitsInto(log, "rayAll", w.raycastAll(launcher, dir, 40.f, ball));
        hitsInto(log, "lineAllCells", w.linecastAll(launcher, launcher + dir.normalized() * 14.f, cells));
        hitsInto(log, "castAll", w.circleCastAll(launcher, 0.3f, dir, 30.f, notCells));
        if (auto h = w.raycast(launcher, dir, 40.f, notCells)) hitsInto(log, "ray", {*h});
        if (auto h = w.circleCast(launcher, 0.3f, dir, 30.f, ball)) hitsInto(log, "cast", {*h});
    }
    // From inside shapes (hits at distance 0) and through the field's middle.
    hitsInto(log, "fromInside", w.raycastAll(field.parts[0]->transform().position(), {1.f, 0.f}, 6.f));
    for (Vec2 p : {Vec2{0.f, 2.f}, Vec2{2.1f, 3.3f}, Vec2{-3.f, -1.f}, Vec2{4.4f, 0.5f}, Vec2{0.2f, -7.5f}}) {
        log += "overlap";
        for (Collider* c : w.overlapCircle(p, 0.7f)) log += " " + c->object().name();
        const Collider* at = w.overlapPoint(p);
        log += " point " + (at ? at->object().name() : std::string("-")) + "\n";
    }
    for (std::size_t i = 0; i < field.parts.size(); i += 17) {
        const Rect r = field.parts[i]->getComponent<Collider>()->bounds();
        log += "bounds " + field.parts[i]->name() + " " + bits(Vec2{r.x, r.y}) + " " + bits(Vec2{r.w, r.h}) + "\n";
    }
}

struct Outcome {
    std::string log;
    std::size_t mostWaiting = 0;  // the most pieces of the field left unplaced at once
    uint64_t placed = 0;          // fixtures placed in Box2D over the run
};

// The field turns to and fro over 240 frames while a shot waits in the launcher below it; queries
// every third frame, between frames and right after steps.
Outcome turnAndAsk(bool lazy) {
    Engine e;
    PhysicsWorld& w = physics();
    w.lazyPlacement = lazy;
    Wheel field(e);
    makeShot(e, "waiting", {0.f, -9.f}, {}, false);
    Outcome run;
    for (int f = 0; f < 240; ++f) {
        field.ease(f < 120 ? 35.f : -20.f);
        if (f % 3 == 0) queriesInto(run.log, w, field);
        e.frame(kFrame);
        run.mostWaiting = std::max(run.mostWaiting, w.waitingCarrierCount());
        if (f % 3 == 1) queriesInto(run.log, w, field);
    }
    run.placed = w.placedFixtureCount();
    return run;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(s.substr(from, nl - from));
    return out;
}

// The lines of a contact log (each starts with its step), sorted within each step.
std::vector<std::string> bySteps(const std::string& log) {
    std::vector<std::string> out = lines(log);
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        const long sa = std::stol(a), sb = std::stol(b);
        return sa != sb ? sa < sb : a < b;
    });
    return out;
}

TEST(TurningField, QueriesAndBoundsAreTheSameAsWithTheWholeFieldPlaced) {
    const Outcome lazy = turnAndAsk(true);
    const Outcome eager = turnAndAsk(false);
    EXPECT_GT(lazy.mostWaiting, 10u) << "most of the field waits while it turns";
    EXPECT_EQ(eager.mostWaiting, 0u);
    EXPECT_LT(lazy.placed * 5, eager.placed) << "placing only what the waiting shot can reach";
    ASSERT_FALSE(lazy.log.empty());
    // Line by line, so that a difference shows where it is.
    const std::vector<std::string> a = lines(lazy.log), b = lines(eager.log);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i;
}

// Notes every contact callback of its object with the step it came in.
struct ContactLog : Component {
    std::string* log = nullptr;
    const Engine* engine = nullptr;
    bool stopOnHit = false;
    void note(const char* what, const Object& other, const std::string& more = "") {
        *log += std::to_string(engine->time().fixedStepCount) + " " + object().name() + " " + what + " " +
                other.name() + " at " + bits(transform().position()) + more + "\n";
    }
    void onTriggerEnter(Collider& o) override { note("trigger enter", o.object()); }
    void onTriggerExit(Collider& o) override { note("trigger exit", o.object()); }
    void onCollisionEnter(const Collision& c) override {
        note("collision enter", *c.object, " normal " + bits(c.normal) + " point " + bits(c.points[0]));
        if (stopOnHit) object().engine().destroy(object());
    }
    void onCollisionExit(const Collision& c) override { note("collision exit", *c.object); }
};

// How a run of shots is played beside the field turning.
struct ShotRun {
    // Layers that do not meet themselves: a piece of the field must still be placed for the shots.
    bool layersMissThemselves = false;
    // Every fifth bubble sways in the field, as bubbles do when a shot lands near them, while the field
    // turns; the queries of every third frame go into the log too.
    bool sway = false;
};

// Shots fly up into the turning field one after the other, from the launcher at 15 units a second in a
// fan of directions: a solid one stops at the first shape it meets, a trigger one passes through the
// field, meeting bubbles, cells and the trigger piece on its way.
Outcome shootIntoTurningField(bool lazy, ShotRun how = {}) {
    Engine e;
    PhysicsWorld& w = physics();
    w.setGravity({0.f, 0.f});
    w.lazyPlacement = lazy;
    if (how.layersMissThemselves) {
        w.setCollision(Layers::kBall, Layers::kBall, false);
        w.setCollision(Layers::kMesh, Layers::kMesh, false);
    }
    Wheel field(e);
    std::vector<Vec2> rest;
    for (const Object* p : field.parts) rest.push_back(p->transform().localPosition());
    Outcome run;
    int shots = 0;
    for (int f = 0; f < 600; ++f) {
        field.ease((f / 90) % 2 ? -30.f : 30.f);
        if (how.sway) {
            for (std::size_t i = 0; i < field.parts.size(); i += 5) {
                if (field.parts[i]->layer() != Layers::kBall) continue;
                const float s = 0.06f * std::sin(0.35f * static_cast<float>(f) + static_cast<float>(i));
                field.parts[i]->transform().setLocalPosition(rest[i] + Vec2{s, 0.5f * s});
            }
            if (f % 3 == 0) queriesInto(run.log, w, field);
        }
        if (f % 45 == 0) {
            const float a = -0.5f + 0.15f * static_cast<float>(shots % 8);
            const Vec2 dir = Vec2{std::sin(a), std::cos(a)};
            const bool trigger = shots % 2 == 1;
            Object& shot =
                makeShot(e, (trigger ? "ghost" : "shot") + std::to_string(shots), {0.f, -9.f}, dir * 15.f, trigger);
            ContactLog& log = shot.addComponent<ContactLog>();
            log.log = &run.log;
            log.engine = &e;
            log.stopOnHit = !trigger;
            ++shots;
        }
        e.frame(kFrame);
        run.mostWaiting = std::max(run.mostWaiting, w.waitingCarrierCount());
    }
    run.placed = w.placedFixtureCount();
    return run;
}

TEST(TurningField, ShotsMeetTheSameShapesAtTheSameStepsAsWithTheWholeFieldPlaced) {
    const Outcome lazy = shootIntoTurningField(true);
    const Outcome eager = shootIntoTurningField(false);
    EXPECT_GT(lazy.mostWaiting, 10u);
    EXPECT_LT(lazy.placed * 2, eager.placed);
    EXPECT_NE(lazy.log.find("collision enter"), std::string::npos);
    EXPECT_NE(lazy.log.find("trigger enter b"), std::string::npos);
    EXPECT_NE(lazy.log.find("trigger enter ring"), std::string::npos);
    EXPECT_NE(lazy.log.find("trigger exit cell"), std::string::npos);
    // The callbacks of one step come in the order Box2D found the pairs, which depends on when each
    // piece of the field was last placed: compared as the set of each step.
    EXPECT_EQ(bySteps(lazy.log), bySteps(eager.log));
}

// The callbacks of each step, and the query lines (step 0, in the order asked).
std::vector<std::string> contactsAndQueries(const std::string& log) {
    std::vector<std::string> contacts, queries;
    for (std::string& l : lines(log)) (std::isdigit(static_cast<unsigned char>(l[0])) ? contacts : queries).push_back(l);
    std::string joined;
    for (const std::string& l : contacts) joined += l + "\n";
    std::vector<std::string> out = bySteps(joined);
    out.insert(out.end(), queries.begin(), queries.end());
    return out;
}

TEST(TurningField, ShotsMeetTheSamePiecesOnLayersThatDoNotMeetThemselves) {
    // A bubble or a cell meets shots but not its own layer: whether a shot can reach a piece goes by
    // what each of its shapes collides with, not by the piece's own layers.
    const Outcome lazy = shootIntoTurningField(true, {.layersMissThemselves = true});
    const Outcome eager = shootIntoTurningField(false, {.layersMissThemselves = true});
    EXPECT_NE(lazy.log.find("collision enter cell"), std::string::npos);
    EXPECT_NE(lazy.log.find("trigger enter b"), std::string::npos);
    EXPECT_EQ(bySteps(lazy.log), bySteps(eager.log));
}

TEST(TurningField, SwayingBubblesGiveTheSameContactsAndQueriesAsWithTheWholeFieldPlaced) {
    const Outcome lazy = shootIntoTurningField(true, {.sway = true});
    const Outcome eager = shootIntoTurningField(false, {.sway = true});
    EXPECT_GT(lazy.mostWaiting, 10u);
    EXPECT_NE(lazy.log.find("trigger enter b"), std::string::npos);
    EXPECT_NE(lazy.log.find("overlap"), std::string::npos);
    const std::vector<std::string> a = contactsAndQueries(lazy.log), b = contactsAndQueries(eager.log);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i;
}

}  // namespace

namespace {

using namespace wb;

// The field grows while it turns (a scale two levels above the bubbles): every waiting piece is found
// at its new size, as with the whole field placed.
TEST(TurningField, AFieldScaledWhileTurningIsFoundAtItsNewSize) {
    auto run = [](bool lazy) {
        Engine e;
        PhysicsWorld& w = physics();
        w.lazyPlacement = lazy;
        Wheel field(e, 40);
        makeShot(e, "waiting", {0.f, -9.f}, {}, false);
        std::string log;
        for (int f = 0; f < 30; ++f) {
            field.ease(30.f);
            if (f == 10) field.wheel->transform().setLocalScale({1.5f, 1.5f});
            e.frame(kFrame);
            if (f == 9 || f == 11) queriesInto(log, w, field);
        }
        return log;
    };
    const std::string lazy = run(true);
    EXPECT_EQ(lazy, run(false));
    // The same bubble's bounds before and after: half as large again (and turned a little further).
    const std::vector<std::string> l = lines(lazy);
    auto width = [&](int half) {
        int seen = 0;
        for (const std::string& line : l) {
            if (line.rfind("bounds b0 ", 0) == 0 && seen++ == half) return std::stof(line.substr(line.rfind(',') + 1));
        }
        return 0.f;
    };
    EXPECT_NEAR(width(1) / width(0), 1.5f, 0.05f);
}

// Queries skip a waiting piece of the field by the layers it carries: a bubble that changes layer between
// steps, without moving, is found by its new layer and no longer by its old one.
TEST(TurningField, ALayerChangeOnAWaitingPieceCountsForTheNextQuery) {
    Engine e;
    PhysicsWorld& w = physics();
    Wheel field(e, 40);
    for (int f = 0; f < 10; ++f) {
        field.ease(30.f);
        e.frame(kFrame);
    }
    field.ease(30.f);
    w.raycastAll({-20.f, 0.f}, {1.f, 0.f}, 40.f);  // everything taken over
    ASSERT_GT(w.waitingCarrierCount(), 0u);
    Object& b = *field.parts[7];
    const Vec2 at = b.transform().position();
    b.setLayer(Layers::kFallingBall);
    const Collider* found = w.overlapPoint(at, Layers::bit(Layers::kFallingBall));
    EXPECT_EQ(found ? &found->object() : nullptr, &b);
    EXPECT_EQ(w.overlapPoint(at, Layers::bit(Layers::kBall)), nullptr);
    auto ray = w.raycast(at + Vec2{0.f, -5.f}, {0.f, 1.f}, 10.f, Layers::bit(Layers::kFallingBall));
    ASSERT_TRUE(ray.has_value());
    EXPECT_EQ(ray->object, &b);
}

}  // namespace
