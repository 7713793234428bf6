#pragma once
// ItemKind: one entry of the item catalogue, the description of one kind of thing that can sit in a cell.
#include <string>
#include <utility>
#include <vector>

#include "engine/result.h"
#include "game/level/item_types.h"

namespace wb {

struct ItemKind {
    std::string sprite;  // art name of the bubble's picture ("ball_blue"); empty = no picture
    ItemColor color{};   // colour for matching and palettes; 0 = no colour
    ItemTypes itemType = ItemTypes::Simple;
    Powerups powerUp = Powerups::NONE;  // only Extra kinds carry one
    std::string prefab;                 // template path of the decoration ("Prefabs/CubBlue"); empty = none
    ApplyingPrefabTypes applyingPrefab = ApplyingPrefabTypes::Replace;
    std::string onDestroyEffect;        // template path of the destroy effect; empty = none
    int appearBallAfterDestroyNum = 0;  // catalogue index of the kind a Breakable opens into
    int score = 10;                     // points when a bubble of this kind is destroyed
    // The tag its bubble's object carries instead of "Ball" ("light", "cloud", "black_hole": the special
    // bubbles whose rules go by their tag); empty = an ordinary bubble.
    std::string tag;

    ItemKind() = default;
    ItemKind(std::string spr, ItemColor col, ItemTypes type)
        : sprite(std::move(spr)), color(col), itemType(type) {}

    // The entry at appearBallAfterDestroyNum of the given catalogue, or an error naming the bad index.
    Result<ItemKind> GetNextBallAfterDestroy(const std::vector<ItemKind>& items) const;
    // The same over the game's catalogue (ItemCatalogue::items()).
    Result<ItemKind> GetNextBallAfterDestroy() const;

    bool operator==(const ItemKind&) const = default;
};

}  // namespace wb
