#include "game/shooting/draw_line.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/physics.h"
#include "game/bubbles/ball.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"
#include "game/shared/game_event.h"
#include "game/shared/visuals.h"
#include "game/shooting/aim_input.h"
#include "game/shooting/mainscript.h"
#include "game/bubbles/shot_hooks.h"

namespace wb {

namespace {
constexpr float kCastLength = 100.f;
constexpr float kStubLength = 10.f;  // a line that meets nothing is this long
constexpr float kBounceRay = 1000.f;
constexpr float kCellProbe = 0.1f;

// Borders with these names do not stop a line even when they are on a wall layer; computeLine goes
// on to the next hit.
bool passThroughBorder(const Object& o) {
    return o.name() == "GameOverBorder" || o.name() == "borderForRoundedLevels";
}
}  // namespace

// ---- the prediction -------------------------------------------------------------------------------------

AimLine DrawLine::computeLine(Vec2 O, Vec2 a, float lower, float upper) {
    AimLine line;
    line.aim = a;
    // Both edges of the band count as inside. Outside it the result keeps shown false and its end
    // points at zero.
    if (a.y < lower || a.y > upper) return line;
    line.shown = true;
    PhysicsWorld& world = physics();
    const Vec2 d = (a - O).normalized();
    // This end point stays in place if the loop below meets no wall and no ball.
    line.W1 = line.W2 = O + d * kStubLength;
    // Grid cells are masked out because the loop would only skip them; the top-border case looks
    // them up with its own cast.
    const uint32_t mask = Layers::kAll & ~Layers::bit(Layers::kMesh);
    // The first wall or ball ends the loop, so it relies on hits coming nearest first.
    for (const RaycastHit& hit : world.linecastAll(O, O + d * kCastLength, mask)) {
        Object& o = *hit.object;
        const Vec2 P = hit.point;
        const int layer = o.layer();
        if ((layer == Layers::kSideBorder || layer == Layers::kTopBorder) && !passThroughBorder(o)) {
            line.hitWall = true;
            line.wallPoint = P;
            line.W1 = line.W2 = P;
            if (o.name() == "TopBorder" && LevelData::GetTarget() != TargetType::Round) {
                line.hitTop = true;
                // The cast runs backwards, from the border to the launcher, so the first free cell
                // found is the one closest to the border.
                for (const RaycastHit& cell : world.linecastAll(P, O, Layers::bit(Layers::kMesh))) {
                    Square* sq = cell.object->getComponent<Square>();
                    if (sq && !sq->Busy()) {
                        line.reverse = sq;
                        break;
                    }
                }
            }
            // The second segment: the first mirrored about the vertical.
            const Vec2 r = Vec2{-d.x, d.y} * kCastLength;
            // Kept only if neither the ball ray nor the wall ray below hits anything.
            line.W2 = r;
            // This mask holds balls only; walls are tried just when no ball lies on the mirrored
            // path. One bounce is predicted, so a second wall simply ends the line.
            if (auto b = world.raycast(P, r.normalized(), kBounceRay, Layers::bit(Layers::kBall))) {
                if (Ball* ball = b->object->getComponent<Ball>()) {
                    line.ball = ball;
                    line.bounced = true;
                }
                line.W2 = b->point;
            } else {
                const Vec2 F = r * kCastLength;
                // Starts the ray slightly off the wall so that it does not hit the same wall
                // again. F is about 10000 units away, and 0.00001 of that is a step of about 0.1.
                const Vec2 S = P + (F - P).normalized() * ((F - P).length() * 0.00001f);
                const uint32_t walls = Layers::bit(Layers::kSideBorder) | Layers::bit(Layers::kTopBorder);
                if (auto w = world.raycast(S, r.normalized(), kBounceRay, walls)) line.W2 = w->point;
            }
            return line;
        }
        if (layer == Layers::kBall) {
            line.ball = o.getComponent<Ball>();
            // With both ends equal the second segment has no length, so no dots are placed on it.
            line.W1 = line.W2 = P;
            return line;
        }
        // Anything else (the launcher bubble itself, a pot, a pass-through border): looked past.
    }
    return line;
}

namespace {

// Whether a cell's box collider (turned and scaled with its object) overlaps a circle, as the physics
// world's overlap query tests it.
bool cellOverlaps(const BoxCollider& box, Vec2 center, float radius) {
    const Transform& t = box.object().transform();
    const Vec2 scale = t.lossyScale();
    const float turn = t.rotation();
    const Vec2 boxCentre = t.position() + Vec2{box.offset().x * scale.x, box.offset().y * scale.y}.rotated(turn);
    const Vec2 local = (center - boxCentre).rotated(-turn);
    const Vec2 half{std::fabs(box.size().x * scale.x) * 0.5f, std::fabs(box.size().y * scale.y) * 0.5f};
    const float dx = std::max(std::fabs(local.x) - half.x, 0.f), dy = std::max(std::fabs(local.y) - half.y, 0.f);
    return dx * dx + dy * dy <= radius * radius;
}

// The cells an overlap query around `center` would find with the cells of `around` switched on, in the
// query's order (the colliders' creation order), found without switching anything: a prediction leaves
// the physics world as it was (a collider switched on and off again is a new shape in the world, which
// changes the order in which it later reports contacts, and so the play).
std::vector<Square*> cellsNear(Vec2 center, float radius, const std::vector<Square*>& around) {
    std::vector<std::pair<uint64_t, Square*>> hits;
    creatorBall* c = creatorBall::Instance.get();
    if (!c) return {};
    for (const Ref<Square>& ref : c->squares) {
        Square* sq = ref.get();
        BoxCollider* box = sq ? sq->collider() : nullptr;
        if (!box || !sq->object().activeInHierarchy()) continue;
        const bool on = box->enabled() || std::find(around.begin(), around.end(), sq) != around.end();
        if (on && cellOverlaps(*box, center, radius)) hits.emplace_back(box->serial(), sq);
    }
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Square*> out;
    for (const auto& h : hits) out.push_back(h.second);
    return out;
}

}  // namespace

Square* DrawLine::landingCell(Vec2 end, Ball* hit, Vec2 from, float radius) {
    if (!hit) return nullptr;
    std::vector<Square*> around;
    if (creatorBall* c = creatorBall::Instance.get(); c && hit->square) around = c->gridCellsAround(*hit->square);
    std::vector<Square*> found = cellsNear(end, kCellProbe, around);
    std::stable_sort(found.begin(), found.end(), [from](Square* a, Square* b) {
        return Vec2::distance(from, a->transform().position()) < Vec2::distance(from, b->transform().position());
    });
    Square* chosen = nullptr;
    for (Square* sq : found) {
        if (!sq->Busy()) chosen = sq;
    }
    if (chosen) return chosen;
    for (Square* sq : cellsNear(end, radius, around)) {
        if (!sq->Busy()) chosen = sq;
    }
    return chosen;
}

// ---- the component --------------------------------------------------------------------------------------

void DrawLine::start() {
    Engine& e = object().engine();
    AimInput::reset();  // a new level starts with pointer aiming, straight up
    Object* cat = e.find("boxCatapult");
    // The launcher slot is looked up by name; without it the line starts at this component's own
    // position.
    waypoints[0] = cat ? cat->transform().position() : transform().position();
    waypoints[1] = waypoints[0] + Vec2{0.f, 5.f};
    waypoints[2] = waypoints[1];
    // Laying out the dots makes them visible, so hiding must come last. allHidden_ is still false
    // afterwards, which lets the first hideAll run in full.
    for (int n = 0; n < 3; ++n) {
        GeneratePoints(n);
        GeneratePositionsPoints(n);
        HidePoints(n);
    }
    startRoutine(landingSearch());
}

void DrawLine::GeneratePoints(int n) {
    // Without a template the lists stay empty, and dot() then returns empty references that the
    // layout skips.
    if (!pointer) return;
    Engine& e = object().engine();
    auto make = [&]() {
        Object& d = e.instantiate(*pointer, transform().position(), transform().rotation(), &object());
        d.transform().setPosition(waypoints[0]);
        LinePoint* lp = d.getComponent<LinePoint>();
        // The template need not carry a LinePoint; one is added to the copy when it is missing.
        if (!lp) lp = &d.addComponent<LinePoint>();
        lp->drawLine = this;
        lp->startPoint = lp->nextPoint = waypoints[0];
        if (Object* glow = d.findChild("light")) {
            lp->light = glow;
            glow->setActive(false);
        }
        return Ref<Object>(&d);
    };
    auto& first = pointers[static_cast<std::size_t>(n)];
    auto& second = pointers2[static_cast<std::size_t>(n)];
    first.clear();
    second.clear();
    for (int i = 0; i < kFirstDots; ++i) first.push_back(make());
    for (int i = 0; i < kSecondDots; ++i) second.push_back(make());
}

void DrawLine::HidePoints(int n) {
    const auto idx = static_cast<std::size_t>(n);
    for (auto* list : {&pointers[idx], &pointers2[idx]}) {
        for (const Ref<Object>& r : *list) {
            Object* d = r.get();
            if (!d) continue;
            // Only the sprite and the glow are switched off; the dot object stays active and can
            // be shown again without being rebuilt.
            setSpriteVisible(*d, false);
            if (LinePoint* lp = d->getComponent<LinePoint>(); lp && lp->light) lp->light->setActive(false);
        }
    }
    // Read by landingSearch, which then puts away the tip and the ghost and clears the target
    // position.
    pointsHidden = true;
}

void DrawLine::hideAll() {
    // Saves going through all three lines, up to 144 dots, on every idle frame.
    // GeneratePositionsPoints clears the flag as soon as dots are shown again.
    if (allHidden_) return;
    for (int n = 0; n < 3; ++n) HidePoints(n);
    allHidden_ = true;
}

void DrawLine::update() {
    const AimInput& aim = levelAim(object().engine());
    // A key aim stays held on the frame it fires, so released is tested as well. The prediction on
    // the controller is left alone here, ready for the shot.
    if (aim.released || !aim.held) {
        draw = false;
        hideAll();
        return;
    }
    // A press on a button, a popup or the swap button aims nothing.
    if (mainscript* m = mainscript::Instance(); !aim.byKeys && (!m || !m->shotArmed())) {
        draw = false;
        hideAll();
        return;
    }
    draw = true;
    mainscript* m = mainscript::Instance();
    // With the pointer, dots already on screen stay where they were laid out until play resumes or
    // the aim ends.
    if (!m || mainscript::StopControl || GameEvent::currentStatus() != GameState::Playing) {
        if (aim.byKeys) hideAll();  // the key aim stays up; its line waits for play
        return;
    }
    Draw(0);
    if (Ball* b = m->lauchingBall.get(); b && b->PowerUp() == Powerups::TRIPLE) {
        Draw(1);
        Draw(2);
    }
}

void DrawLine::Draw(int n) {
    mainscript* m = mainscript::Instance();
    if (!m) return;
    Vec2 a = levelAim(object().engine()).aim;
    if (a.y < m->lowerLineAngle || a.y > m->topBorderForTouchInput) {
        hideAll();
        return;
    }
    if (n == 1) a.x += kTripleSpread;
    if (n == 2) a.x -= kTripleSpread;
    if (mainscript::StopControl) return;
    if (n == 0) {
        // A jump of more than 2 units since the last frame skips the dot layout for this frame,
        // for the side lines too, while the prediction is still updated. If the aim then rests,
        // the next distance is 0 and the dots move to the new line.
        startAnim = Vec2::distance(lastMousePos, a) > 2.f;
        lastMousePos = a;
    }
    const AimLine line = computeLine(waypoints[0], a, m->lowerLineAngle, m->topBorderForTouchInput);
    // Must run before the layout, which reads the end points from waypoints and not from the line.
    applyLine(line, n, *m);
    if (!startAnim) GeneratePositionsPoints(n);
}

void DrawLine::applyLine(const AimLine& line, int n, mainscript& m) {
    const auto i = static_cast<std::size_t>(n);
    waypoints[1] = line.W1;
    waypoints[2] = line.W2;
    if (line.hitWall) {
        // A side wall clears an earlier top-border prediction too, so no stale gap path outlives the aim.
        m.reverseMesh[i] = line.hitTop ? line.reverse : Ref<Square>();
        m.collidingPoints[i] = line.wallPoint;
        // Cleared first, so a bounce that meets no ball leaves the main line without a target from
        // an earlier frame.
        if (n == 0) {
            m.BallOnLine[0].reset();
            m.touchTheBorder[0] = false;
        }
        if (line.ball) {
            m.BallOnLine[i] = line.ball;
            // True means the ball is reached after a wall; a direct hit sets it to false further
            // down.
            m.touchTheBorder[i] = true;
        }
        return;
    }
    if (n == 0) m.reverseMesh[0].reset();
    // Also stores an empty reference when the line met nothing, which landingSearch takes as no
    // target.
    m.BallOnLine[i] = line.ball;
    m.touchTheBorder[i] = false;
}

void DrawLine::GetReversSquare(Vec2 first, Vec2 end, int n) {
    mainscript* m = mainscript::Instance();
    if (!m) return;
    Ref<Square> found;
    for (const RaycastHit& cell : physics().linecastAll(first, end, Layers::bit(Layers::kMesh))) {
        Square* sq = cell.object->getComponent<Square>();
        if (sq && !sq->Busy()) {
            found = sq;
            break;
        }
    }
    m->reverseMesh[static_cast<std::size_t>(n)] = found;
}

Ref<Object> DrawLine::dot(int n, bool second, int i) const {
    const auto& list =
        second ? pointers2[static_cast<std::size_t>(n)] : pointers[static_cast<std::size_t>(n)];
    return static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : Ref<Object>();
}

void DrawLine::GeneratePositionsPoints(int n) {
    mainscript* m = mainscript::Instance();
    if (m && m->boxCatapult) {
        // The dots take the colour of the ball in the launcher slot; while the slot is empty they
        // keep the last colour.
        if (Ball* b = m->boxCatapult->Busy()) {
            col = artColor(spriteArt(b->object()));
            col.a = 1.f;
        }
    }
    // A shorter second segment uses fewer dots than the last layout did, so the ones left over
    // must be hidden first.
    HidePoints(n);
    const bool glow = ShotHooks::isAimBoost();
    const Vec2 W0 = waypoints[0], W1 = waypoints[1], W2 = waypoints[2];
    auto place = [&](Object& d, Vec2 p) {
        setSpriteVisible(d, true);
        d.transform().setPosition(p);
        setSpriteColor(d, col);
        LinePoint* lp = d.getComponent<LinePoint>();
        if (lp && lp->light) lp->light->setActive(glow);
        // Each dot starts out pointing at itself and is linked to the next one later. The last dot
        // of a segment keeps both points equal, which makes LinePoint::update hide it.
        if (lp) lp->startPoint = lp->nextPoint = p;
        return lp;
    };
    const Vec2 u = (W1 - W0).normalized();
    const float L = (W1 - W0).length();
    LinePoint* prev = nullptr;
    for (int i = 0; i < kFirstDots; ++i) {
        Object* d = dot(n, false, i).get();
        if (!d) continue;
        const float along = static_cast<float>(i) / 1.5f;
        // Dots past the end pile up on W1. For a length of 5, dot 7 sits at 4.67 and flows to W1,
        // while dots 8 to 20 have equal start and next points and hide themselves.
        const Vec2 p = along >= L ? W1 : W0 + u * along;
        LinePoint* lp = place(*d, p);
        if (prev) prev->nextPoint = p;
        prev = lp;
    }
    // Has to follow HidePoints, which sets this flag to true.
    pointsHidden = false;
    allHidden_ = false;
    const Vec2 v = (W2 - W1).normalized();
    const float M = (W2 - W1).length();
    prev = nullptr;
    // A length of 3 gives six dots, at 0 to 2.5 from the wall; a length of 0 gives none.
    for (int j = 0; j < kSecondDots && static_cast<float>(j) * kSecondSpacing < M; ++j) {
        Object* d = dot(n, true, j).get();
        if (!d) continue;
        const Vec2 p = W1 + v * (static_cast<float>(j) * kSecondSpacing);
        LinePoint* lp = place(*d, p);
        if (prev) prev->nextPoint = p;
        prev = lp;
    }
}

// Returns the cell if it is free and otherwise the pick so far, so a loop over it ends with the
// last free cell. The ghost and the target move with each accepted cell and so end up matching
// that pick.
Square* DrawLine::SetMesh(Collider& c, Square* current) {
    Square* sq = c.object().getComponent<Square>();
    if (!sq || sq->Busy()) return current;
    findMesh = false;
    if (Object* ghost = ballPlaceholderPrefab.get())
        ghost->transform().setPosition(sq->transform().position());
    if (mainscript* m = mainscript::Instance()) m->finalTargetPosition = sq->transform().position();
    return sq;
}

Routine DrawLine::landingSearch() {
    // The routine ends for good without a tip object, so pointerTip has to be set by the time it
    // first runs.
    if (!pointerTip) co_return;
    Ref<Square> chosen;
    float radius = 0.2f;
    std::vector<Collider*> found;
    const uint32_t cells = Layers::bit(Layers::kMesh);
    while (pointerTip) {
        mainscript* m = mainscript::Instance();
        Ball* aimed = m ? m->BallOnLine[0].get() : nullptr;
        // A search needs dots on screen and a ball at the end of the main line. Once a cell is
        // chosen the other branch waits one step and forgets it, so a found cell is looked for
        // again every second physics step and follows a moving aim.
        if (!chosen && !pointsHidden && aimed) {
            if (creatorBall* c = creatorBall::Instance.get(); c && aimed->square)
                c->EnableGridCollidersAroundSquare(*aimed->square);
            if (Object* ghost = ballPlaceholderPrefab.get()) ghost->setActive(true);
            pointerTip->setActive(true);
            const Vec2 p = waypoints[2];
            pointerTip->transform().setPosition(p);
            PhysicsWorld& world = physics();
            const Vec2 from = transform().position();
            world.overlapCircle(p, kCellProbe, found, cells);
            std::stable_sort(found.begin(), found.end(), [from](Collider* a, Collider* b) {
                return Vec2::distance(from, a->object().transform().position()) <
                       Vec2::distance(from, b->object().transform().position());
            });
            Square* pick = nullptr;
            for (Collider* c : found) pick = SetMesh(*c, pick);
            if (!pick) {
                world.overlapCircle(p, radius, found, cells);
                for (Collider* c : found) pick = SetMesh(*c, pick);
            }
            chosen = pick;
            // Until SetMesh has accepted a first cell, each failed step widens the second circle:
            // 0.2, then 0.4, then 0.6.
            if (findMesh) radius += 0.2f;
            co_await nextFixedStep();
        } else {
            // Also reached after a successful search, when the tip, the ghost and the target must
            // stay as they are.
            if (!aimed || pointsHidden) {
                if (pointerTip) pointerTip->setActive(false);
                if (Object* ghost = ballPlaceholderPrefab.get()) ghost->setActive(false);
                if (m) m->finalTargetPosition = {};
            }
            co_await nextFixedStep();
            chosen.reset();
            radius = 0.2f;
        }
    }
}

void LinePoint::update() {
    DrawLine* dl = drawLine.get();
    if (!dl || !dl->draw) return;
    Object& o = object();
    // Exact comparison works because both points are assigned from the same value when a dot has
    // no next one.
    if (startPoint == nextPoint) {
        setSpriteVisible(o, false);
        return;
    }
    const Vec2 pos = transform().position();
    const float step = speed * o.engine().time().deltaTime;
    const Vec2 to = nextPoint - pos;
    // At speed 5 and 0.016 s per frame a step is 0.08 units. A dot that would reach or pass its
    // goal goes back to its start, so the row seems to flow without end.
    if (to.length() <= step) {
        transform().setPosition(startPoint);
    } else {
        transform().setPosition(pos + to.normalized() * step);
    }
}

}  // namespace wb
