#pragma once
// Square: one cell of the hexagonal grid (and each of the three launcher slots). It remembers the bubble
// that occupies it and carries the box collider that the shot's snapping search and the aim line look
// for. Cells are tagged "Mesh", lie on physics layer 10 and are children of the field container "-Meshes".
#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "game/field/cell_occupant.h"

namespace wb {

class Ball;
class BoxCollider;
class Object;
struct Collision;

class Square : public Component {
  public:
    Square() = default;
    Square(const Square&) = default;

    float offset = 0.f;  // x shift of the cell's row: 0 or 0.33
    int row = 0, col = 0;
    Ref<BoxCollider> boxCollider;            // found when the cell starts
    std::string thisName;                    // the object's name when the cell started ("boxCatapult" ...)
    Ref<Object> boxFirst, boxSecond;         // launcher slots: the other slots
    Ref<Object> aim_boost_effect;            // "boxCatapult": shown while the aim boost is active
    bool enabledWheel = false;               // "boxFirst": its wheel decoration is on
    static inline bool waitForAnim = false;  // the launcher is swapping; its slots do not refill

    Ball* Busy() const {
        CellOccupant* o = busy_.get();
        return o ? o->asBall() : nullptr;
    }
    // Records the occupant. For a bubble: the slot "boxCatapult" hands it to the controller as the
    // launching bubble; unless the bubble is a launcher bubble (NotSorting) it re-sorts its decorations,
    // takes this cell as its square, widens its collider at the walls and, as a centre piece, draws in
    // front (order 100). Then the cell holds it (or nothing for nullptr).
    void Busy(CellOccupant* ball);
    // Records the occupant without the setter's side effects (the launch slot taking the next bubble).
    void setOccupantDirect(CellOccupant* ball);
    // Switches on the colliders of this cell and its touching neighbours.
    void EnableMeshesAround();

    // The collider, also before the cell has started.
    BoxCollider* collider() const;

    void start() override;
    // An empty cell touched by a bubble ("ball" in its name) takes it as occupant directly.
    void onCollisionStay(const Collision& c) override;

  private:
    Ref<CellOccupant> busy_;
};

}  // namespace wb
