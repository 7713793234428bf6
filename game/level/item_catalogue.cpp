#include "game/level/item_catalogue.h"

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>

#include "engine/log.h"

namespace wb {
namespace {

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation. Before setItems it is empty: size() is 0 and find gives nullptr for every code.
std::vector<ItemKind>& storage() {
    static std::vector<ItemKind> items;
    return items;
}

using nlohmann::json;

// Gives the start of an error message, such as "items.json item 3 (cloud)". It also runs on
// entries that failed to read, so it tests for an object and a string name before using either.
std::string describe(const std::string& source, std::size_t index, const json& entry) {
    std::string out = str(source, " item ", index);
    if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) {
        out += str(" (", entry["name"].get<std::string>(), ")");
    }
    return out;
}

// Reads one optional string field; false (with `error` set) when it is present but not a string.
bool readString(const json& entry, const char* key, std::string& out, std::string& error) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = str("\"", key, "\" must be a string");
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// A missing key or a null leaves out untouched, which is how the defaults of ItemKind survive. The
// value 10.0 is refused, because the library keeps it as a floating-point number even though it is
// whole.
bool readInt(const json& entry, const char* key, int& out, std::string& error) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return true;
    if (!it->is_number_integer()) {
        error = str("\"", key, "\" must be a whole number");
        return false;
    }
    // Taken as 64 bits so that the range is tested before narrowing: 3000000000 is above INT32_MAX
    // (2147483647) and is refused instead of becoming another number.
    const auto v = it->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) {
        error = str("\"", key, "\" is out of range");
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Gets the name through readString and lets parse turn it into a value. An absent, null or empty
// name keeps the value already in out.
template <class E>
bool readEnum(const json& entry, const char* key, std::optional<E> (*parse)(std::string_view), E& out,
              std::string& error) {
    std::string name;
    if (!readString(entry, key, name, error)) return false;
    if (name.empty()) return true;
    auto v = parse(name);
    if (!v) {
        error = str("unknown ", key, " \"", name, "\"");
        return false;
    }
    out = *v;
    return true;
}

// Returns the error text, or nullopt when the entry is good. The caller passes a default-built
// kind, since keys left out are not written. Unknown keys are refused, so a misspelt field is
// reported instead of silently leaving its default. "name" is accepted but not stored.
std::optional<std::string> readEntry(const json& entry, ItemKind& kind) {
    static const std::set<std::string, std::less<>> known{
        "name",           "sprite",          "color",
        "itemType",       "powerUp",         "prefab",
        "applyingPrefab", "onDestroyEffect", "appearBallAfterDestroyNum",
        "score",          "tag"};
    if (!entry.is_object()) return "must be an object";
    for (const auto& [key, value] : entry.items()) {
        if (!known.contains(key)) return str("unknown field \"", key, "\"");
    }
    std::string error;
    // The chain stops at the first reader that returns false, so error holds the message of that
    // field. Fields read before it are already in kind, which the caller drops on an error.
    if (!readString(entry, "sprite", kind.sprite, error) ||
        !readEnum(entry, "color", parseItemColor, kind.color, error) ||
        !readEnum(entry, "itemType", parseItemType, kind.itemType, error) ||
        !readEnum(entry, "powerUp", parsePowerup, kind.powerUp, error) ||
        !readString(entry, "prefab", kind.prefab, error) ||
        !readEnum(entry, "applyingPrefab", parseApplyingPrefab, kind.applyingPrefab, error) ||
        !readString(entry, "onDestroyEffect", kind.onDestroyEffect, error) ||
        !readInt(entry, "appearBallAfterDestroyNum", kind.appearBallAfterDestroyNum, error) ||
        !readInt(entry, "score", kind.score, error) || !readString(entry, "tag", kind.tag, error)) {
        return error;
    }
    if (kind.score < 0) return "\"score\" must not be negative";
    if (!kind.tag.empty() && !isSpecialBubbleTag(kind.tag))
        return str("unknown tag \"", kind.tag, "\" (light, cloud or black_hole)");
    return std::nullopt;
}

// Checks one entry against the others: what the rest of the game assumes about a kind.
std::optional<std::string> checkEntry(const std::vector<ItemKind>& items, std::size_t index) {
    const ItemKind& k = items[index];
    const int size = static_cast<int>(items.size());
    if (index == 0) return std::nullopt;  // the empty cell is never built
    if ((k.itemType == ItemTypes::Extra) != (k.powerUp != Powerups::NONE)) {
        return k.itemType == ItemTypes::Extra ? "an Extra kind needs a powerUp"
                                              : "only Extra kinds carry a powerUp";
    }
    if (k.itemType == ItemTypes::Simple && static_cast<int>(k.color) == 0)
        return "a Simple kind needs a color";
    if (k.itemType == ItemTypes::Cub && !isPlainColor(k.color)) return "a Cub kind needs a plain color";
    if (k.appearBallAfterDestroyNum < 0 || k.appearBallAfterDestroyNum >= size) {
        return str("appearBallAfterDestroyNum ", k.appearBallAfterDestroyNum, " is not an item code (0 to ",
                   size - 1, ")");
    }
    if (k.itemType == ItemTypes::Breakable) {
        // Each hit moves a block one entry along its chain; the chain must reach a kind that pops.
        // Every step is range-checked here: the entries further along are checked only after this one.
        int code = static_cast<int>(index);
        for (int steps = 0; items[static_cast<std::size_t>(code)].itemType == ItemTypes::Breakable &&
                            items[static_cast<std::size_t>(code)].appearBallAfterDestroyNum >= 1;
             ++steps) {
            if (steps > size) return "its chain of appearBallAfterDestroyNum loops and never opens";
            const int next = items[static_cast<std::size_t>(code)].appearBallAfterDestroyNum;
            if (next >= size) {
                return str("its chain of appearBallAfterDestroyNum leads from entry ", code, " to ", next,
                           ", not an item code (0 to ", size - 1, ")");
            }
            code = next;
        }
    }
    return std::nullopt;
}

}  // namespace

const std::vector<ItemKind>& ItemCatalogue::items() {
    return storage();
}
// Replaces the whole list, so references to single entries end here along with the pointers from
// find. A reference obtained from items() stays valid and shows the new list.
void ItemCatalogue::setItems(std::vector<ItemKind> items) {
    storage() = std::move(items);
}
int ItemCatalogue::size() {
    return static_cast<int>(storage().size());
}
const ItemKind* ItemCatalogue::find(int code) {
    if (code < 0 || code >= size()) return nullptr;
    return &storage()[static_cast<std::size_t>(code)];
}

// Takes the first match in catalogue order and returns a copy. The type test passes over a Cub or
// Extra kind that has the same colour.
std::optional<ItemKind> GetItemKindByColor(ItemColor color, const std::vector<ItemKind>& items) {
    for (const ItemKind& k : items) {
        if (k.color == color && k.itemType == ItemTypes::Simple) return k;
    }
    return std::nullopt;
}

std::optional<ItemKind> GetItemKindByColor(ItemColor color) {
    return GetItemKindByColor(color, ItemCatalogue::items());
}

Result<std::vector<ItemKind>> parseItemCatalogue(const std::string& jsonText, const std::string& source) {
    json doc;
    try {
        doc = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        return Error{str(source, ": malformed JSON: ", escaped(e.what()))};
    }
    if (!doc.is_object() || !doc.contains("items") || !doc["items"].is_array()) {
        return Error{str(source, ": expected an object with an \"items\" array")};
    }
    const json& list = doc["items"];
    if (list.empty()) return Error{str(source, ": the catalogue is empty (item 0 is the empty cell)")};

    // Sized up front, so each entry starts with the ItemKind defaults and keeps the index that
    // serves as its item code.
    std::vector<ItemKind> items(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto error = readEntry(list[i], items[i]))
            return Error{str(describe(source, i, list[i]), ": ", *error)};
    }
    // A second pass, because an entry may point to a later one through appearBallAfterDestroyNum;
    // all of them must be read before any is checked.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (auto error = checkEntry(items, i)) return Error{str(describe(source, i, list[i]), ": ", *error)};
    }
    // Covers BLUE (1) to ORANGE (6). The values random and Unbreakable need no Simple kind of
    // their own.
    for (int c = 1; c <= 6; ++c) {
        const auto color = static_cast<ItemColor>(c);
        if (!GetItemKindByColor(color, items)) {
            return Error{str(source, ": no Simple kind of colour ", itemColorName(color))};
        }
    }
    // Starts at FIRE (1), since NONE (0) is the absence of a power-up.
    for (int p = 1; p <= 4; ++p) {
        const auto power = static_cast<Powerups>(p);
        bool found = false;
        for (const ItemKind& k : items)
            found = found || (k.itemType == ItemTypes::Extra && k.powerUp == power);
        if (!found) return Error{str(source, ": no Extra kind for power-up ", powerupName(power))};
    }
    return items;
}

// The path doubles as the source name, so parse errors start with it. An empty file opens normally
// and then fails as malformed JSON.
Result<std::vector<ItemKind>> loadItemCatalogueFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error{str(path, ": cannot open the item catalogue")};
    std::ostringstream text;
    text << in.rdbuf();
    return parseItemCatalogue(text.str(), path);
}

}  // namespace wb
