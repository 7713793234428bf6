// creatorBall: building a level when the scene "game" starts, creating bubbles, and registering them in
// their cells.
#include "game/field/creator_ball.h"

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "game/field/cell_occupant.h"
#include "game/field/field_hooks.h"
#include "game/field/lock_level_rounded.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"
#include "game/shared/visuals.h"

namespace wb {

// Works in a fixed order: templates and containers, level data, placing of a Round field, cells,
// then bubbles. A failure on the way returns early with loadError_ set and built_ still false. A
// second builder destroys itself and leaves Instance alone.
void creatorBall::start() {
    Engine& e = object().engine();
    busyBallColorQueue.clear();
    if (Instance && Instance.get() != this) {
        e.destroy(object());
        return;
    }
    Instance = this;

    if (!ball_hd) ball_hd = e.resources().loadTemplate("Prefabs/Ball");
    if (!thePrefab) thePrefab = e.resources().loadTemplate("Prefabs/Mesh");
    ball = ball_hd;
    // Scales the shared template itself, before createMesh, so cells copied from it start at the
    // grid's cell size.
    if (thePrefab) thePrefab->transform().setLocalScale({kCellScaleX, kCellScaleY});
    Meshes = e.find("-Ball");
    Object* container = fieldContainer();
    if (!ball || !thePrefab || !Meshes || !container) {
        loadError_ = "the game scene lacks the bubble or cell template, \"-Meshes\" or \"-Ball\"";
        logError(str("creatorBall: ", loadError_));
        return;
    }

    Result<void> loaded = LevelData::LoadLevel([this](int rowsRead, int colsRead) {
        maxRows = rowsRead;
        maxCols = colsRead;
    });
    if (!loaded) {
        // A level that cannot be read is not built; the message stays for the game to show.
        loadError_ = loaded.error();
        logError(str("creatorBall: level not built: ", loadError_));
        return;
    }

    if (LevelData::GetTarget() == TargetType::Round) {
        // A round field turns instead of scrolling: the top border stays behind, unseen.
        if (Object* top = e.find("TopBorder")) {
            // Detached with its world position kept, so the moves of the container below do not
            // carry it along.
            top->setParent(nullptr, true);
            setSpriteVisible(*top, false);
        }
        container->transform().translate({0.f, 3.f});
        placeRoundField(*container);
        // Needs the container's final height, so it follows placeRoundField, and it comes before
        // any cell or bubble is made.
        if (std::optional<std::string> covered = roundFieldCoversLauncher()) {
            loadError_ = *covered;
            logError(str("creatorBall: level not built: ", loadError_));
            return;
        }
        container->addComponent<LockLevelRounded>();
        if (FieldHooks::onFieldReady) FieldHooks::onFieldReady();
    } else {
        // The fit first waits 0.1 s, so the bubbles made below exist when it measures.
        startRoutine(MoveUpDownCor(true));
    }
    createMesh();
    LoadMap(LevelData::map);
    built_ = true;
    if (FieldHooks::connectNearBallsGlobal) FieldHooks::connectNearBallsGlobal();
    startRoutine(getBallsForMesh());
}

// Collects the centres of the occupied layout cells, gets their reach and lets wheelHeight pick
// the pivot's height; x stays as it was. The grid is not built yet, so the centres come from the
// builder's current position, with the same row offset LoadMap applies.
void creatorBall::placeRoundField(Object& container) {
    // The layout's bubbles in the container's frame, whose origin is the wheel's pivot.
    std::vector<Vec2> centres;
    const Vec2 builder = transform().position();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (LevelData::map[static_cast<std::size_t>(r * columns + c)] != 0) {
                centres.push_back(cellInFrame(builder, r + kRoundRowOffset, c));
            }
        }
    }
    const Vec2 p = container.transform().position();
    float floor = p.y;  // without a launcher, nothing to keep clear below
    const float reach = LockLevelRounded::reach(centres);
    if (Object* launcher = object().engine().find("boxCatapult")) {
        // The pivot height that leaves a bubble hanging a full reach below it 0.35 above the
        // launcher: with the launcher at y -4 and a reach of 2, floor is -1.65 and that bubble
        // hangs at -3.65.
        floor = launcher->transform().position().y + kShootingBandClearance + reach;
    }
    const float y = LockLevelRounded::wheelHeight(p.y, reach, LockLevelRounded::clearTop(Camera::main()), floor);
    container.transform().setPosition({p.x, y});
}

// Returns nothing when the field stays clear of the launcher, and also when there is no launcher
// or container to measure against; otherwise the text that start keeps in loadError_.
std::optional<std::string> creatorBall::roundFieldCoversLauncher() {
    Engine& e = object().engine();
    Object* launcher = e.find("boxCatapult");
    Object* container = fieldContainer();
    if (!launcher || !container) return std::nullopt;
    int lowest = -1;  // the lowest layout row holding a bubble
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (LevelData::map[static_cast<std::size_t>(r * columns + c)] != 0) lowest = r;
        }
    }
    // Where a layout row's bubbles hang before the field turns (the grid as createMesh lays it out).
    const float builderY = transform().position().y;
    // With the builder at y 0, layout row 2 is grid row 8 and sits at -0.58 * 8 = -4.64 in the
    // container's frame; transformPoint turns that into a world height.
    auto rowY = [&](int layoutRow) {
        const float local = builderY - kCellScaleY * static_cast<float>(layoutRow + kRoundRowOffset);
        return container->transform().transformPoint({0.f, local}).y;
    };
    const float bandTop = launcher->transform().position().y + kShootingBandClearance;
    if (lowest < 0 || rowY(lowest) > bandTop) return std::nullopt;
    // A count, so it already reads as a row limit in the message, while the zero-based lowest is
    // printed plus 1.
    int fitting = 0;
    while (fitting < rows && rowY(fitting) > bandTop) ++fitting;
    return str(LevelData::levelPath(currentLevel), ": a Round level with bubbles in row ", lowest + 1,
               " covers the launcher (its field reaches down to y ", rowY(lowest), ", the shooting band begins at ",
               bandTop, "); a Round level can hold bubbles in its first ", fitting, " rows");
}

void creatorBall::LoadMap(const std::array<int, 770>& pMap) {
    Engine& e = object().engine();
    map = pMap;
    const TargetType goal = LevelData::GetTarget();
    const int catalogueSize = ItemCatalogue::size();
    Object* star = nullptr;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int v = map[static_cast<std::size_t>(r * columns + c)];
            // On a Top level an empty cell of the first row gets a star instead of a bubble; the
            // template is loaded at the first such cell and reused.
            if (v == 0 && r == 0 && goal == TargetType::Top) {
                if (!star) star = e.resources().loadTemplate("Prefabs/TargetStar");
                if (star) {
                    // The star marks its cell, so it moves with the field.
                    Object& s = e.instantiate(*star, cellPosition(0, c), 0.f);
                    if (Object* container = fieldContainer()) s.setParent(container, true);
                }
                continue;
            }
            // Code 0 is an empty cell, and a code past the catalogue would index outside items().
            if (v < 1 || v >= catalogueSize) continue;
            const ItemKind k = ItemCatalogue::items()[static_cast<std::size_t>(v)];
            // Only the place shifts on a Round level: layout row 2 is put in grid row 8, yet
            // createBall still gets 2 as its row.
            const int row = goal == TargetType::Round ? r + kRoundRowOffset : r;
            createBall(cellPosition(row, c), k.color, false, r, &k);
        }
    }
}

ItemColor creatorBall::GetRandomColor() const {
    Result<ItemColor> c = LevelData::GetRandomColor();
    if (!c) {
        logError(str("creatorBall: ", c.error()));
        return ItemColor::random;
    }
    return *c;
}

Ball* creatorBall::createBall(Vec2 vec, ItemColor color, bool newball, int row, const ItemKind* itemKind) {
    Engine& e = object().engine();
    if (!ball) {
        logError("creatorBall: no bubble template");
        return nullptr;
    }
    if (color == ItemColor::random && !newball) color = GetRandomColor();
    if (newball) {
        std::optional<ItemColor> launcher;
        if (FieldHooks::launcherColor) launcher = FieldHooks::launcherColor();
        color = launcher ? *launcher : GetRandomColor();
    }

    Object& o = e.instantiate(*ball, transform().position(), transform().rotation());
    o.transform().setPosition(vec);
    if (Object* container = Meshes.get()) o.setParent(container, true);

    ItemKind kind;
    if (!itemKind || (itemKind->color == ItemColor::random && itemKind->itemType == ItemTypes::Simple)) {
        if (std::optional<ItemKind> plain = GetItemKindByColor(color)) {
            kind = *plain;
            // A random bubble that carries something (a cloud, a bug) keeps it on its drawn colour.
            if (itemKind && (!itemKind->prefab.empty() || !itemKind->tag.empty())) {
                kind.prefab = itemKind->prefab;
                kind.applyingPrefab = itemKind->applyingPrefab;
                kind.tag = itemKind->tag;
            }
        } else if (itemKind) {
            kind = *itemKind;
        } else {
            logError(str("creatorBall: the catalogue has no plain bubble of colour ", itemColorName(color)));
        }
    } else {
        kind = *itemKind;
    }

    CellOccupant* b = o.getComponent<CellOccupant>();
    if (!b) {
        logError("creatorBall: the bubble template carries no bubble");
        e.destroy(o);
        return nullptr;
    }
    b->takeKind(kind);
    if (kind.itemType == ItemTypes::Rotation) o.setTag("centerball");
    if (!kind.tag.empty()) o.setTag(kind.tag);
    b->AddPrefab();
    o.setName(o.name() + std::to_string(e.countWithTag("Ball")));
    b->SetupBall(newball, row, kind);
    return b->asBall();
}

Routine creatorBall::getBallsForMesh() {
    Engine& e = object().engine();
    PhysicsWorld& world = PhysicsWorld::of(e);
    std::vector<Collider*> found;
    for (Object* cell : e.findWithTag("Mesh")) {
        Square* sq = cell->getComponent<Square>();
        if (!sq) continue;
        world.overlapCircle(cell->transform().position(), 0.2f, found, Layers::bit(Layers::kBall));
        for (Collider* c : found) {
            if (CellOccupant* b = c->object().getComponent<CellOccupant>()) sq->Busy(b);
        }
    }
    co_await seconds(0.5);
}

}  // namespace wb
