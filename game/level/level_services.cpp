/*
 * Builds the stand-alone LevelServices from a file loader and a seeded generator.
 */
#include "game/level/level_services.h"

#include <filesystem>
#include <memory>
#include <random>

#include "engine/resources.h"

#include "engine/resources.h"

namespace wb {

std::function<Result<std::string>(const std::string& path)> contentTextLoader(std::string dir) {
    return [dir = std::move(dir)](const std::string& path) -> Result<std::string> {
        return readTextFile(std::filesystem::path(dir) / path);
    };
}

LevelServices defaultLevelServices() {
    // Shared ownership lets copies of randomInt draw from one continuing sequence, which the fixed
    // seed repeats in each run.
    auto engine = std::make_shared<std::mt19937>(12345u);
    LevelServices s;
    s.loadText = contentTextLoader(Resources::defaultContentDir().string());
    s.randomInt = [engine](int lo, int hi) {
        // The distribution requires lo <= hi, so a reversed range gives lo.
        if (hi <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi)(*engine);
    };
    s.stars = [] { return 0; };
    s.openLevel = [] { return 0; };
    return s;
}

}  // namespace wb
