#pragma once
// creatorBall: the level builder of the scene "game". When it starts it reads the level, builds the grid
// of cells under the field container "-Meshes", creates a bubble under "-Ball" for every item code of the
// layout and moves the field into view (a Round level instead turns around its centre, LockLevelRounded).
// It also owns the grid queries and makes every new bubble (createBall), the launcher's included.
//
// Grid coordinates: (row, col), row 0 at the top, growing downwards; odd rows are shifted right by 0.33.
// Cell (r, c) sits in the container's frame at (Bx + 0.67 c + shift, By - 0.58 r) where (Bx, By) is the
// builder's world position when the grid is built and 0.67 x 0.58 is the cell template's scale.
#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "game/level/item_kind.h"

namespace wb {

class Ball;
class Object;
class Square;

// One loop of a rectangle walk: from `start` towards `max` by `step` (+1 or -1), both ends included.
struct GetSquaresParameters {
    int start = 0;
    int max = 0;
    int step = 1;
    bool GetEnd(int a1, int a2) const { return step > 0 ? a1 <= a2 : a2 <= a1; }
};

class creatorBall : public Component {
  public:
    static constexpr int columns = 11;  // cells per row
    static constexpr int rows = 70;     // layout rows; the grid is built with rows 0 to 70
    static constexpr float kCellScaleX = 0.67f;
    static constexpr float kCellScaleY = 0.58f;
    // A Round level's layout row r is built in grid row r + 6 (the field hangs around its centre).
    static constexpr int kRoundRowOffset = 6;
    // The lowest bubble of a Round field must hang this far above the launcher's centre, or the bubble to
    // shoot sits inside the field and no shot can leave (world units, about half a bubble).
    static constexpr float kShootingBandClearance = 0.35f;

    static inline Ref<creatorBall> Instance;

    creatorBall() = default;
    creatorBall(const creatorBall&) = default;

    // ---- grid state
    float offsetStep = 0.33f;
    std::vector<Ref<Square>> squares;  // every cell, row by row: cell (r, c) at r * 11 + c
    int lastRow = -1;                  // the lowest row built so far
    int maxCols = 0, maxRows = 0;      // the level's SIZE; bound the lookups
    int firstCol = 0, lastCol = 0;     // set by InitRanges
    Object* thePrefab = nullptr;       // the cell template (templates live as long as the engine)

    // ---- builder state
    Object* ball_hd = nullptr;  // the bubble template
    Object* ball = nullptr;     // the template new bubbles are made from; ball_hd once started
    Ref<Object> Meshes;         // the bubble container "-Ball"
    std::array<int, 770> map{};
    std::deque<ItemColor> busyBallColorQueue;  // the launcher's recent colours
    bool levelMoving = false;                  // a field fit is moving the field
    int currentLevel = 0;                      // the level being built (told by the level load)

    // ---- start-up
    void start() override;
    // The message of a level that could not be read ("Levels/7 line 12: ..."); empty when the level built.
    const std::string& loadError() const { return loadError_; }
    // The level's bubbles exist (false after a failed load).
    bool built() const { return built_; }

    // ---- grid
    void createMesh();
    void AddMesh();
    // The cell after clamping row to [0, maxRows-1] and col to [0, maxCols-1]; nullptr before the grid
    // exists or with an empty SIZE.
    Square* GetSquare(int row, int col) const;
    void InitRanges(const Square& sq, int radius);
    // The cell itself and its touching neighbours (radius 1), grown ring by ring for larger radii; cells
    // outside the level's SIZE are left out, no cell twice.
    std::vector<Square*> GetSquaresAround(const Square& sq, int radius);
    // The cells of a rectangle walked row by row from `origin` to `section` (clamped to the SIZE), both
    // ends included. An empty cell is replaced by its left neighbour when that one is occupied, unless
    // `withEmpty`. A cell can appear more than once.
    std::vector<Square*> GetSquares(Vec2 section, Vec2 origin, bool withEmpty);
    // The cells whose colliders EnableGridCollidersAroundSquare switches on (the prediction reads them
    // without switching anything).
    std::vector<Square*> gridCellsAround(const Square& sq);
    void EnableGridCollidersAroundSquare(const Square& sq);
    // Switches off the collider of every cell below row 0, except on Round levels.
    void OffGridColliders();

    // ---- bubbles
    void LoadMap(const std::array<int, 770>& pMap);
    // Creates one bubble at world position `vec`. A random colour becomes a palette colour; a launcher
    // bubble (`newball`) takes the launcher's colour. `itemKind` nullptr: the Simple kind of the colour.
    Ball* createBall(Vec2 vec, ItemColor color, bool newball, int row, const ItemKind* itemKind);
    // A uniformly random colour of the level palette (`random` when the palette is empty, logged).
    ItemColor GetRandomColor() const;
    // Registers the bubbles in their cells at level start (the last bubble found within 0.2 wins).
    Routine getBallsForMesh();

    // ---- field fit
    // Moves the field so that its lowest bubble hangs just above the launcher (see creator_ball_fit.cpp).
    Routine MoveUpDownCor(bool inGameCheck, std::function<void()> callback = {});
    void MoveLevelDown();

    // The world position of the centre of grid cell (row, col) as built (row may lie below maxRows).
    Vec2 cellPosition(int row, int col) const;

  private:
    Object* buildCell(int r, int c, bool worldPosition);
    Object* fieldContainer() const;

    Vec2 builderPos_{};  // builder's world position when the grid was built
    float builderRot_ = 0.f;
    std::string loadError_;
    // Where cell (row, col) sits in the container's frame for a grid built from `builder`.
    Vec2 cellInFrame(Vec2 builder, int row, int col) const;
    // Lowers a Round level's container, if need be, so that its wheel turned any way stays under the score
    // strip (LockLevelRounded::wheelHeight over the layout's bubbles).
    void placeRoundField(Object& container);
    // A Round level whose bubbles reach the shooting band: why it cannot be played.
    std::optional<std::string> roundFieldCoversLauncher();
    bool built_ = false;
};

}  // namespace wb
