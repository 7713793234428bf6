#pragma once
// The item catalogue: the ordered list of item kinds. An item code in a level file is an index into it;
// code 0 is the empty cell. The list is game content (content/items.json, code table in content/README.md).
//
// The game loads it once at start-up (loadItemCatalogueFile + ItemCatalogue::setItems); the level reader
// and the bubble code read it through ItemCatalogue. The settings object of the game hands it out later.
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"
#include "game/level/item_kind.h"

namespace wb {

class ItemCatalogue {
  public:
    static const std::vector<ItemKind>& items();
    static void setItems(std::vector<ItemKind> items);
    static int size();
    // The kind of an item code, or nullptr when the code is negative or not below size().
    // The pointer is valid until the next setItems().
    static const ItemKind* find(int code);
};

// The first catalogue entry with that colour and item type Simple; none if there is none.
std::optional<ItemKind> GetItemKindByColor(ItemColor color, const std::vector<ItemKind>& items);
std::optional<ItemKind> GetItemKindByColor(ItemColor color);

// Reads a catalogue from JSON text: {"items": [ {...}, ... ]}, each entry with the ItemKind field names
// ("sprite", "color", "itemType", "powerUp", "prefab", "applyingPrefab", "onDestroyEffect",
// "appearBallAfterDestroyNum", "score") plus an optional "name" for people; enums are written by name.
// Comments (// and /* */) are allowed. `source` names the text in error messages.
//
// Besides the syntax it checks what the game relies on: a Simple kind for each of the six plain colours,
// an Extra kind for each power-up, power-ups only on Extra kinds, colours on Simple and Cub kinds, and
// every Breakable chain ending in a kind that is not Breakable.
Result<std::vector<ItemKind>> parseItemCatalogue(const std::string& jsonText, const std::string& source);
Result<std::vector<ItemKind>> loadItemCatalogueFile(const std::string& path);

}  // namespace wb
