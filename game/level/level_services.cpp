#include "game/level/level_services.h"

#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "engine/resources.h"

namespace wb {

std::function<std::optional<std::string>(const std::string& path)> contentTextLoader(std::string dir) {
    return [dir = std::move(dir)](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(dir + "/" + path + ".txt", std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) return std::nullopt;
        return text.str();
    };
}

LevelServices defaultLevelServices() {
    auto engine = std::make_shared<std::mt19937>(12345u);
    LevelServices s;
    s.loadText = contentTextLoader(Resources::defaultContentDir().string());
    s.randomInt = [engine](int lo, int hi) {
        if (hi <= lo) return lo;
        return std::uniform_int_distribution<int>(lo, hi)(*engine);
    };
    s.stars = [] { return 0; };
    s.openLevel = [] { return 0; };
    return s;
}

}  // namespace wb
