#pragma once
// The content a level's run depends on besides its input: a run replays its result only on the same
// content (and rules: kRulesVersion, game/rules/rules_version.h), so the hash travels with it and a
// replayer that holds other content says so instead of judging the run. Recordings carry the same hash
// (docs/recordings.md).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wb {

// 16 lower-case hex digits: 64-bit FNV-1a over the level file, the item catalogue and the game settings,
// each fed as its byte length in decimal, a colon, then its bytes (so moving bytes from one file to the
// next changes the hash). An empty text stands for a missing file.
std::string contentHash(std::string_view levelText, std::string_view itemsText, std::string_view settingsText);

// The hash of level `level` as the folder `contentDir` holds it ("Levels/<n>.txt", "items.json",
// "settings.json"); nothing when the folder holds no such level.
std::optional<std::string> levelContentHash(const std::filesystem::path& contentDir, int level);

}  // namespace wb
