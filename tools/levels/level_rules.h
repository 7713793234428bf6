#pragma once
// The rules a shipped level file must keep beyond what the reader accepts (content/README.md): the ones a
// level maker can break without the game refusing the file, but with a level that plays wrong.
#include <string>
#include <vector>

namespace wb::levels {

// Every broken rule of the level text, one message each; empty when the level keeps them all. The item
// catalogue must be loaded (ItemCatalogue::setItems).
std::vector<std::string> checkLevelRules(const std::string& text, const std::string& source);

}  // namespace wb::levels
