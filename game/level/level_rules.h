#pragma once
// The rules a level file must keep beyond what the reader accepts (content/README.md): the ones a level
// maker can break without the game refusing the file, but with a level that plays wrong. The level check
// and the level editor both refuse a level that breaks one.
#include <string>
#include <vector>

namespace wb {

// Every broken rule of the level text, one message each (the reader's own error first, when it refuses
// the text); empty when the level keeps them all. Reads the text into LevelData (its statics are reset
// first). The item catalogue must be loaded (ItemCatalogue::setItems).
std::vector<std::string> checkLevelRules(const std::string& text, const std::string& source);

}  // namespace wb
