#pragma once
// Which picture of content/art an item kind and its decoration show. The catalogue names a kind's sprite;
// a few catalogue names differ from the art files and are mapped here, and the decorations that exist in
// one template for every colour (the creature, the chains) pick their picture by the bubble's colour.
#include <string>

#include "game/level/item_kind.h"

namespace wb {

// The art name of a bubble of this kind ("ball_blue", "block_unbreakable", "center_piece").
std::string bubbleArt(const ItemKind& kind);
// The art name of the decoration made from `prefabPath` on a bubble of `kind` ("cub_blue" for
// "Prefabs/CubInBubble" on a blue creature, "block_chain" for "Prefabs/Chains"); "" when the template
// keeps its own picture.
std::string decorationArt(const std::string& prefabPath, const ItemKind& kind);
// Lower-case colour word of the art files ("blue"); "" for colours without art.
std::string colorArtWord(ItemColor c);

}  // namespace wb
