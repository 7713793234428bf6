#include "game/level/level_fingerprint.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace wb {

namespace {
constexpr uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kPrime = 0x100000001b3ull;

void mix(uint64_t& h, std::string_view bytes) {
    uint64_t n = bytes.size();
    for (int i = 0; i < 8; ++i) {
        h = (h ^ (n & 0xff)) * kPrime;
        n >>= 8;
    }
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
    auto items = readFile(contentDir / "items.json");
    auto settings = readFile(contentDir / "settings.json");
    if (!levelText || !items || !settings) return std::nullopt;
    return contentHash(*levelText, *items, *settings);
}

}  // namespace wb
