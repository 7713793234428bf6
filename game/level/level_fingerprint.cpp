#include "game/level/level_fingerprint.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace wb {

namespace {
constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;

void mix(uint64_t& h, std::string_view bytes) {
    const std::string length = std::to_string(bytes.size()) + ":";
    for (unsigned char c : length) h = (h ^ c) * kPrime;
    for (unsigned char c : bytes) h = (h ^ c) * kPrime;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}
}  // namespace

std::string contentHash(std::string_view levelText, std::string_view itemsText, std::string_view settingsText) {
    uint64_t h = kOffset;
    mix(h, levelText);
    mix(h, itemsText);
    mix(h, settingsText);
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::optional<std::string> levelContentHash(const std::filesystem::path& contentDir, int level) {
    if (level < 1) return std::nullopt;
    auto levelText = readFile(contentDir / "Levels" / (std::to_string(level) + ".txt"));
    if (!levelText) return std::nullopt;
    return contentHash(*levelText, readFile(contentDir / "items.json").value_or(""),
                       readFile(contentDir / "settings.json").value_or(""));
}

}  // namespace wb
