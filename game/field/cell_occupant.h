#pragma once
// CellOccupant: what the field knows of the bubble in a cell. The field (the cells, the builder, the round
// field's lock) reads these flags and asks for the few things below; the bubble itself (Ball,
// game/bubbles/) is the one occupant and does the work.
#include "engine/component.h"
#include "engine/ref.h"

namespace wb {

class Ball;
class Square;
struct ItemKind;

class CellOccupant : public Component {
public:
    CellOccupant() = default;
    CellOccupant(const CellOccupant&) = default;

    Ref<Square> square;      // the cell it occupies; empty in the launcher and in flight
    bool newBall = false;    // came from the launcher and not yet processed after landing
    bool destroyed = false;  // popped: hidden, colliders off
    bool NotSorting = false;  // launcher bubble: a cell's occupant setter leaves it alone
    bool falling = false;
    bool destroyStarted = false;

    // The bubble itself.
    virtual Ball* asBall() = 0;
    // Takes `kind` as its item (colour, art, its power-up for an Extra bubble).
    virtual void takeKind(const ItemKind& kind) = 0;
    // Attaches the decorations its kind names.
    virtual void AddPrefab() = 0;
    // Sets the bubble up as `kind` (colour, art, decorations); `newball` for one made for the launcher.
    virtual void SetupBall(bool newball, int row, const ItemKind& kind) = 0;
    // Re-sorts its decorations over the bubble.
    virtual void SetOrderPrefabs() = 0;
    // Sizes its collider for its cell (wider at the side walls).
    virtual void SetupCollider() = 0;
};

}  // namespace wb
