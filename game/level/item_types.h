#pragma once
// The enumerations that classify items: colour, behaviour class, power-up and how a decoration combines
// with a bubble's sprite. The numeric values are part of the data (item catalogue, level files, saves).
#include <cstdint>
#include <optional>
#include <string_view>

namespace wb {

// Value 0 is "no colour" (the empty cell, power-up bubbles); it is not an enumerator on purpose.
enum class ItemColor : std::int32_t {
    BLUE = 1,
    GREEN = 2,
    RED = 3,
    VIOLET = 4,
    YELLOW = 5,
    ORANGE = 6,
    random = 7,       // placeholder: a Simple bubble of this colour takes a palette colour when created
    Unbreakable = 8,  // colour class of unbreakable items; never in a palette or the launcher
};

enum class ItemTypes : std::int32_t {
    Simple = 0,
    Rotation = 1,   // the centre piece of a Round level
    Cub = 2,        // a bubble holding a creature
    Extra = 3,      // a power-up bubble
    Breakable = 4,  // a block that opens into another kind
};

enum class Powerups : std::int32_t { NONE = 0, FIRE = 1, GROW = 2, WATER = 3, TRIPLE = 4 };

enum class ApplyingPrefabTypes : std::int32_t {
    Replace = 0,  // only the decoration shows
    Apply = 1,    // decoration 20 sorting steps in front of the bubble's sprite
    Behind = 2,   // decoration 20 sorting steps behind
};

// True for the six colours a bubble can be shot in (BLUE .. ORANGE).
constexpr bool isPlainColor(ItemColor c) {
    return static_cast<std::int32_t>(c) >= 1 && static_cast<std::int32_t>(c) <= 6;
}

// The tags of the special bubbles whose rules go by their object's tag instead of their kind: a light
// clears its row, a cloud changes colour, a black hole swallows shots. Such bubbles belong to the field
// like those tagged "Ball" (neighbours, support, falling).
inline constexpr std::string_view kSpecialBubbleTags[] = {"light", "cloud", "black_hole"};
constexpr bool isSpecialBubbleTag(std::string_view tag) {
    for (std::string_view t : kSpecialBubbleTags)
        if (t == tag) return true;
    return false;
}
// A bubble of the field: tagged "Ball" or one of the special tags.
constexpr bool isFieldBubbleTag(std::string_view tag) {
    return tag == "Ball" || isSpecialBubbleTag(tag);
}

// Names as written in the code and in content/items.json ("BLUE", "random", "Cub", "FIRE", "Apply").
// A value outside the enumeration gives "none" (colour 0) or "?".
const char* itemColorName(ItemColor c);
const char* itemTypeName(ItemTypes t);
const char* powerupName(Powerups p);
const char* applyingPrefabName(ApplyingPrefabTypes a);

std::optional<ItemColor> parseItemColor(std::string_view name);
std::optional<ItemTypes> parseItemType(std::string_view name);
std::optional<Powerups> parsePowerup(std::string_view name);
std::optional<ApplyingPrefabTypes> parseApplyingPrefab(std::string_view name);

}  // namespace wb
