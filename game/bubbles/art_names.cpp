#include "game/bubbles/art_names.h"

namespace wb {

std::string colorArtWord(ItemColor c) {
    switch (c) {
        case ItemColor::BLUE:
            return "blue";
        case ItemColor::GREEN:
            return "green";
        case ItemColor::RED:
            return "red";
        case ItemColor::VIOLET:
            return "violet";
        case ItemColor::YELLOW:
            return "yellow";
        case ItemColor::ORANGE:
            return "orange";
        default:
            return "";
    }
}

std::string bubbleArt(const ItemKind& kind) {
    // Catalogue names that predate the art files.
    if (kind.sprite == "block_stone") return "block_unbreakable";
    if (kind.sprite == "centre_piece") return "center_piece";
    return kind.sprite;
}

std::string decorationArt(const std::string& prefabPath, const ItemKind& kind) {
    if (prefabPath == "Prefabs/CubInBubble") {
        std::string word = colorArtWord(kind.color);
        return word.empty() ? "cub_free" : "cub_" + word;
    }
    if (prefabPath == "Prefabs/Chains") return "block_chain";
    if (prefabPath == "Prefabs/Cloud") return "cloud_puff";
    if (prefabPath == "Prefabs/Bug") return "bug";
    return "";
}

}  // namespace wb
