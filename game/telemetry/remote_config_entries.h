#pragma once
// Reading a remote-configuration answer: every value arrives as text, and each is typed by the game's
// built-in default for its key. An integer is "[-+]digits" (no spaces, within 64 bits); a switch is exactly
// one of 1 true t yes y on / 0 false f no n off. A value that does not convert, and a key the game does not
// know, are left out with a warning, so a mistyped entry on the server cannot change the game.
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/shared/remote_settings.h"

namespace wb {

std::optional<int64_t> parseRemoteInteger(std::string_view text);
std::optional<bool> parseRemoteSwitch(std::string_view text);

// `answer` is {"entries": {"key": "value", ...}, ...}. Returns nothing for an answer of another shape.
std::optional<std::map<std::string, RemoteValue, std::less<>>> readRemoteEntries(
    const nlohmann::json& answer);

}  // namespace wb
