/*
 * Finds the kind that an item turns into, by using its stored number as an index into a catalogue.
 */
#include "game/level/item_kind.h"

#include "engine/log.h"
#include "game/level/item_catalogue.h"

namespace wb {

// Returns a copy of the entry. With 40 kinds, 0 to 39 are accepted, while -1 and 40 give the
// error.
Result<ItemKind> ItemKind::GetNextBallAfterDestroy(const std::vector<ItemKind>& items) const {
    if (appearBallAfterDestroyNum < 0 || appearBallAfterDestroyNum >= static_cast<int>(items.size())) {
        return Error{str("item kind ", sprite.empty() ? "(no sprite)" : sprite, " opens into item code ",
                         appearBallAfterDestroyNum, ", which is not in the item catalogue (", items.size(),
                         " kinds)")};
    }
    return items[static_cast<std::size_t>(appearBallAfterDestroyNum)];
}

Result<ItemKind> ItemKind::GetNextBallAfterDestroy() const {
    return GetNextBallAfterDestroy(ItemCatalogue::items());
}

}  // namespace wb
