// The grid of creatorBall: building the cells, looking them up, the neighbourhood and rectangle queries,
// and switching the cells' colliders.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "game/field/cell_occupant.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/level_data.h"

namespace wb {

Object* creatorBall::fieldContainer() const {
    return object().engine().find("-Meshes");
}

// Appends one cell to squares. Lookups find a cell at row * columns + col, so cells must be built
// row by row from column 0, with none left out. Without a template nothing is appended and the
// result is null.
Object* creatorBall::buildCell(int r, int c, bool worldPosition) {
    Engine& e = object().engine();
    if (!thePrefab) {
        logError("creatorBall: no cell template");
        return nullptr;
    }
    Object* container = fieldContainer();
    Object& cell = e.instantiate(*thePrefab, builderPos_, builderRot_);
    Vec2 scale = cell.transform().localScale();
    // Odd rows sit offsetStep further right, which gives the hexagonal packing. Cell (3, 2) lies
    // offsetStep plus two cell widths right of builderPos_ and three cell heights below it.
    float shift = (r % 2 == 1) ? offsetStep : 0.f;
    Vec2 place{shift + builderPos_.x + scale.x * static_cast<float>(c),
               builderPos_.y - scale.y * static_cast<float>(r)};
    cell.setParent(container, true);
    // Rows built with the grid are placed in the container's frame; rows added later are placed at that
    // position in the world, whatever the container's position by then.
    if (worldPosition) {
        cell.transform().setPosition(place);
    } else {
        cell.transform().setLocalPosition(place);
    }
    cell.setTag("Mesh");
    cell.setLayer(Layers::kMesh);
    cell.setName(cell.name() + std::to_string(e.countWithTag("Mesh")));
    Square* sq = cell.getComponent<Square>();
    if (!sq) sq = &cell.addComponent<Square>();
    sq->row = r;
    sq->col = c;
    sq->offset = shift;
    squares.emplace_back(sq);
    lastRow = r;
    return &cell;
}

void creatorBall::createMesh() {
    builderPos_ = transform().position();
    builderRot_ = transform().rotation();
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < columns; ++c) buildCell(r, c, false);
    }
    OffGridColliders();
}

void creatorBall::AddMesh() {
    int r = lastRow + 1;
    for (int c = 0; c < columns; ++c) buildCell(r, c, true);
    lastRow = r;
}

// Clamps instead of failing: row -1 answers with row 0, so callers that care about the edge must
// test the range themselves. The clamp uses maxRows and maxCols, but the index uses columns, the
// width the rows were built with. Null means no level size or no such cell.
Square* creatorBall::GetSquare(int row, int col) const {
    if (maxRows <= 0 || maxCols <= 0) return nullptr;
    row = std::clamp(row, 0, maxRows - 1);
    col = std::clamp(col, 0, maxCols - 1);
    std::size_t index = static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(col);
    if (index >= squares.size()) return nullptr;
    return squares[index].get();
}

// Finds the columns a cell touches in the row above or below. With radius 1, a shifted cell in
// column 4 touches 4 and 5 there, an unshifted one 3 and 4. The answer stays in firstCol and
// lastCol, so read it before the next call.
void creatorBall::InitRanges(const Square& sq, int radius) {
    if (sq.offset > 0.f) {
        firstCol = sq.col;
        lastCol = sq.col + radius;
    } else {
        firstCol = sq.col - radius;
        lastCol = sq.col;
    }
}

// Collects cells ring by ring, the given cell included. An inner cell with radius 1 gives 7: three
// in its own row and two in each row beside it. The first ring is added whatever the radius, so 0
// gives the same.
std::vector<Square*> creatorBall::GetSquaresAround(const Square& sq, int radius) {
    std::vector<Square*> result;
    auto addRing = [this](const Square& s, std::vector<Square*>& out) {
        for (int r = s.row - 1; r <= s.row + 1; ++r) {
            Square* probe = GetSquare(r, 0);
            bool ownRow = probe && probe->offset == s.offset;
            int from = s.col - 1, to = s.col + 1;
            if (!ownRow) {
                InitRanges(s, 1);
                from = firstCol;
                to = lastCol;
            }
            for (int c = from; c <= to; ++c) {
                if (r < 0 || r >= maxRows || c < 0 || c >= maxCols) continue;
                Square* cell = GetSquare(r, c);
                if (cell && std::find(out.begin(), out.end(), cell) == out.end()) out.push_back(cell);
            }
        }
    };
    addRing(sq, result);
    for (int i = 1; i < radius; ++i) {
        // addRing appends to result, which can invalidate an iteration over it, so the starting
        // cells are copied first.
        std::vector<Square*> copy = result;
        for (Square* s : copy) addRing(*s, result);
    }
    return result;
}

std::vector<Square*> creatorBall::GetSquares(Vec2 section, Vec2 origin, bool withEmpty) {
    std::vector<Square*> out;
    float cx = std::clamp(section.x, 0.f, static_cast<float>(maxCols));
    float cy = std::clamp(section.y, 0.f, static_cast<float>(maxRows));
    // With origin.y 5 and section.y 2 the walk starts at 5 and steps by -1, so the section may lie
    // on either side of the origin.
    GetSquaresParameters rowLoop{static_cast<int>(origin.y), static_cast<int>(cy),
                                 cy - origin.y < 0.f ? -1 : 1};
    GetSquaresParameters colLoop{static_cast<int>(origin.x), static_cast<int>(cx),
                                 cx - origin.x < 0.f ? -1 : 1};
    for (int row = rowLoop.start; rowLoop.GetEnd(row, rowLoop.max); row += rowLoop.step) {
        for (int col = colLoop.start; colLoop.GetEnd(col, colLoop.max); col += colLoop.step) {
            Square* cell = GetSquare(row, col);
            if (!cell) continue;
            if (!cell->Busy() && !withEmpty) {
                Square* left = GetSquare(row, col - 1);
                if (left && left->Busy()) cell = left;
            }
            out.push_back(cell);
        }
    }
    return out;
}

std::vector<Square*> creatorBall::gridCellsAround(const Square& sq) {
    std::vector<Square*> out;
    // A shot can come to rest below the level's SIZE rows (in the spare rows), so the colliders are
    // switched on around the cell among every built row, not through the SIZE-bound lookups.
    const int builtRows = static_cast<int>(squares.size()) / columns;
    for (int r = sq.row - 1; r <= sq.row + 1; ++r) {
        if (r < 0 || r >= builtRows) continue;
        int from = sq.col - 1, to = sq.col + 1;
        if (r != sq.row) {
            InitRanges(sq, 1);
            from = firstCol;
            to = lastCol;
        }
        for (int c = std::max(from, 0); c <= std::min(to, columns - 1); ++c) {
            Square* cell = squares[static_cast<std::size_t>(r * columns + c)].get();
            if (cell) out.push_back(cell);
        }
    }
    return out;
}

void creatorBall::EnableGridCollidersAroundSquare(const Square& sq) {
    for (Square* cell : gridCellsAround(sq)) {
        if (BoxCollider* b = cell->collider()) b->setEnabled(true);
    }
}

void creatorBall::OffGridColliders() {
    if (LevelData::GetTarget() == TargetType::Round) return;
    for (const Ref<Square>& ref : squares) {
        Square* s = ref.get();
        if (!s) continue;
        BoxCollider* b = s->collider();
        if (b && b->enabled() && s->row > 0) b->setEnabled(false);
    }
}

// Repeats buildCell's placement with fixed cell sizes instead of the template's scale. The two
// must agree, or positions worked out below the grid would not line up with the built cells.
Vec2 creatorBall::cellInFrame(Vec2 builder, int row, int col) const {
    return {(row % 2 == 1 ? offsetStep : 0.f) + builder.x + kCellScaleX * static_cast<float>(col),
            builder.y - kCellScaleY * static_cast<float>(row)};
}

Vec2 creatorBall::cellPosition(int row, int col) const {
    std::size_t index = static_cast<std::size_t>(row) * columns + static_cast<std::size_t>(col);
    // Without the column test, a column past the row's end would read the first cell of the next
    // row.
    if (row >= 0 && col >= 0 && col < columns && index < squares.size()) {
        if (Square* s = squares[index].get()) return s->transform().position();
    }
    // Below the built rows: where the cell would sit in the container's frame.
    const Vec2 local = cellInFrame(builderPos_, row, col);
    Object* container = fieldContainer();
    return container ? container->transform().transformPoint(local) : local;
}

}  // namespace wb
