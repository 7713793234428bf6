#pragma once
// What a level's run depends on besides its input: the rules' version and the content the level is built
// from. A run replays its result only on the same rules and the same content, so both travel with it and a
// replayer that holds other content says so instead of judging the run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wb {

// Raised whenever a change to the game's rules can change the result of a recorded run.
inline constexpr int kRulesVersion = 1;

// 16 lower-case hex digits: 64-bit FNV-1a over the level file, the item catalogue and the game settings,
// each preceded by its length (so moving bytes from one file to the next changes the hash).
std::string contentHash(std::string_view levelText, std::string_view itemsText, std::string_view settingsText);

// The hash of level `level` as the folder `contentDir` holds it ("Levels/<n>.txt", "items.json",
// "settings.json"); nothing when one of the files cannot be read.
std::optional<std::string> levelContentHash(const std::filesystem::path& contentDir, int level);

}  // namespace wb
