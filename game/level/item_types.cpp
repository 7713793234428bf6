/*
 * Converts the item enumerations to their written names and back. Each enumeration has one
 * constant table that serves both directions, so a name that is printed can also be parsed. The
 * public functions only choose the table; two templates do a linear search through it.
 */
#include "game/level/item_types.h"

#include <array>
#include <utility>

namespace wb {
namespace {

template <class E, std::size_t N>
const char* nameOf(const std::array<std::pair<E, const char*>, N>& table, E value, const char* fallback) {
    for (const auto& [v, name] : table) {
        if (v == value) return name;
    }
    return fallback;
}

// Compares the whole name with case, so "BLUE" is found and "blue" gives nullopt.
template <class E, std::size_t N>
std::optional<E> valueOf(const std::array<std::pair<E, const char*>, N>& table, std::string_view name) {
    for (const auto& [v, n] : table) {
        if (name == n) return v;
    }
    return std::nullopt;
}

// The array size must equal the number of rows. With a larger size the spare rows would hold null
// names, which valueOf would then compare against. A new enumerator needs a row here to be
// printable and parsable.
constexpr std::array<std::pair<ItemColor, const char*>, 8> kColors{{
    {ItemColor::BLUE, "BLUE"},
    {ItemColor::GREEN, "GREEN"},
    {ItemColor::RED, "RED"},
    {ItemColor::VIOLET, "VIOLET"},
    {ItemColor::YELLOW, "YELLOW"},
    {ItemColor::ORANGE, "ORANGE"},
    {ItemColor::random, "random"},
    {ItemColor::Unbreakable, "Unbreakable"},
}};

constexpr std::array<std::pair<ItemTypes, const char*>, 5> kTypes{{
    {ItemTypes::Simple, "Simple"},
    {ItemTypes::Rotation, "Rotation"},
    {ItemTypes::Cub, "Cub"},
    {ItemTypes::Extra, "Extra"},
    {ItemTypes::Breakable, "Breakable"},
}};

constexpr std::array<std::pair<Powerups, const char*>, 5> kPowerups{{
    {Powerups::NONE, "NONE"},
    {Powerups::FIRE, "FIRE"},
    {Powerups::GROW, "GROW"},
    {Powerups::WATER, "WATER"},
    {Powerups::TRIPLE, "TRIPLE"},
}};

constexpr std::array<std::pair<ApplyingPrefabTypes, const char*>, 3> kApplying{{
    {ApplyingPrefabTypes::Replace, "Replace"},
    {ApplyingPrefabTypes::Apply, "Apply"},
    {ApplyingPrefabTypes::Behind, "Behind"},
}};

}  // namespace

// Colour 0 has no row in the table, so it is answered first. The name "none" therefore does not
// parse back into a colour.
const char* itemColorName(ItemColor c) {
    return static_cast<int>(c) == 0 ? "none" : nameOf(kColors, c, "?");
}
const char* itemTypeName(ItemTypes t) {
    return nameOf(kTypes, t, "?");
}
const char* powerupName(Powerups p) {
    return nameOf(kPowerups, p, "?");
}
const char* applyingPrefabName(ApplyingPrefabTypes a) {
    return nameOf(kApplying, a, "?");
}

std::optional<ItemColor> parseItemColor(std::string_view name) {
    return valueOf(kColors, name);
}
std::optional<ItemTypes> parseItemType(std::string_view name) {
    return valueOf(kTypes, name);
}
std::optional<Powerups> parsePowerup(std::string_view name) {
    return valueOf(kPowerups, name);
}
std::optional<ApplyingPrefabTypes> parseApplyingPrefab(std::string_view name) {
    return valueOf(kApplying, name);
}

}  // namespace wb
