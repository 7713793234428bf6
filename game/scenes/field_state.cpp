/*
 * Builds one JSON object from the level builder, LevelData and the field container as they stand
 * at the call. Any of these objects may be missing: without a builder the level is 0, the cell
 * list stays an empty array and the error is empty, and without an engine or container the height
 * is 0.
 */
#include "game/scenes/field_state.h"

#include "engine/engine.h"
#include "game/bubbles/ball.h"
#include "game/field/creator_ball.h"
#include "game/field/square.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"

namespace wb {

namespace {
// Searches from index 1, so entry 0 is never reported. The first match wins: equal entries at 3
// and 7 give 3.
int catalogueCode(const ItemKind& k) {
    const auto& items = ItemCatalogue::items();
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (items[i] == k) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

nlohmann::json dumpFieldState() {
    nlohmann::json out;
    creatorBall* creator = creatorBall::Instance.get();
    out["level"] = creator ? creator->currentLevel : 0;
    out["target"] = targetTypeName(LevelData::GetTarget());
    nlohmann::json palette = nlohmann::json::array();
    for (const auto& [key, color] : LevelData::colorsDict) palette.push_back(itemColorName(color));
    out["palette"] = palette;
    nlohmann::json cells = nlohmann::json::array();
    if (creator) {
        for (const Ref<Square>& ref : creator->squares) {
            const Square* sq = ref.get();
            const Ball* b = sq ? sq->Busy() : nullptr;
            // Empty squares are left out, so an entry's index says nothing about its place; use
            // its row and col.
            if (!b) continue;
            const ItemKind& k = b->itemKind();
            cells.push_back({{"row", sq->row},
                             {"col", sq->col},
                             {"code", catalogueCode(k)},
                             {"color", itemColorName(k.color)},
                             {"type", itemTypeName(k.itemType)}});
        }
    }
    out["cells"] = cells;
    Object* field = Engine::hasCurrent() ? Engine::current().find("-Meshes") : nullptr;
    out["fieldY"] = field ? field->transform().position().y : 0.f;
    out["built"] = creator && creator->built();
    out["error"] = creator ? creator->loadError() : std::string();
    return out;
}

}  // namespace wb
