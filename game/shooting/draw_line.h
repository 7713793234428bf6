#pragma once
// DrawLine: the aim line. While the pointer is held in the Playing state it predicts the path of the
// launcher bubble (a straight segment to the first bubble or wall and, after a wall, one mirrored segment)
// and shows it as dots; the same computation leaves its prediction on mainscript for the shot that
// follows (BallOnLine, touchTheBorder, collidingPoints, reverseMesh, finalTargetPosition). With the triple
// power-up loaded two more lines are drawn 1.5 units to either side.
//
// computeLine and landingCell are the prediction without any drawing; the bot uses them to choose shots.
#include <array>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace wb {

class Ball;
class Collider;
class Object;
class Square;
class mainscript;

// One predicted line.
struct AimLine {
    bool shown = false;    // the aim point lies in the band where a touch aims
    Vec2 aim{};            // the aim point (world)
    Vec2 W1{}, W2{};       // end of the first and of the second segment
    Ref<Ball> ball;        // the bubble the line ends on, if any
    bool bounced = false;  // the line reached that bubble after a wall
    bool hitWall = false;  // the first segment ended on a wall or the top border
    bool hitTop = false;   // ... on the top border
    Vec2 wallPoint{};      // where
    Ref<Square> reverse;   // top-border hit: the first free cell back toward the launcher
};

class DrawLine : public Component {
public:
    static constexpr int kFirstDots = 21;
    static constexpr int kSecondDots = 27;
    static constexpr float kFirstSpacing = 1.f / 1.5f;
    static constexpr float kSecondSpacing = 0.5f;
    static constexpr float kTripleSpread = 1.5f;

    static inline std::array<Vec2, 3> waypoints{};  // W0 launcher, W1, W2 (shared by the three lines)

    DrawLine() = default;
    DrawLine(const DrawLine& o) : Component(o), pointer(o.pointer) {}

    Object* pointer = nullptr;  // the dot template ("aim_dot"); made by the scene
    std::array<std::vector<Ref<Object>>, 3> pointers, pointers2;
    Ref<Object> pointerTip;
    Ref<Object> ballPlaceholderPrefab;  // the ghost bubble in the predicted cell
    Color col = Color::white();
    bool draw = false;
    float addAngle = 0.f;
    Vec2 lastMousePos{};
    bool startAnim = false;
    bool pointsHidden = true;
    bool findMesh = true;

    void GeneratePoints(int n);
    void HidePoints(int n);
    void Draw(int n);
    void GeneratePositionsPoints(int n);
    void GetReversSquare(Vec2 first, Vec2 end, int n);
    Square* SetMesh(Collider& c, Square* current);
    static int GetAimPoints() { return kSecondDots; }

    // ---- the prediction without drawing
    // Line from `origin` toward `aim` against the scene's walls and bubbles. `lower`/`upper`: the band of
    // aim heights (world y); outside it the line is not shown.
    static AimLine computeLine(Vec2 origin, Vec2 aim, float lower, float upper);
    // The free cell a line ending at `end` on bubble `hit` lands in (the cells around the bubble's cell
    // are switched on first): the last free cell overlapping a 0.1 circle, cells ordered by distance from
    // `from`; failing that the last free one overlapping a circle of `radius`. nullptr: none.
    static Square* landingCell(Vec2 end, Ball* hit, Vec2 from, float radius = 0.2f);

    void start() override;
    void update() override;

private:
    void hideAll();
    void applyLine(const AimLine& line, int n, mainscript& m);
    Routine landingSearch();
    Ref<Object> dot(int n, bool second, int i) const;
    bool allHidden_ = false;
};

// One dot of the aim line: flows from its own place toward the next dot while its line is drawn.
class LinePoint : public Component {
public:
    LinePoint() = default;
    LinePoint(const LinePoint&) = default;
    Vec2 startPoint{}, nextPoint{};
    float speed = 5.f;
    Ref<Object> light;  // the glow child
    Ref<DrawLine> drawLine;
    Vec2 nextWayPoint{};
    float timeToLerp = 5.f, timeLerped = 0.f;
    void update() override;
};

}  // namespace wb
