#include "game/online/cloud_values.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "game/online/online_hooks.h"

namespace wb::online {

namespace {

std::set<std::pair<std::string, long long>>& logged() {
    static std::set<std::pair<std::string, long long>> seen;
    return seen;
}

constexpr std::size_t kMaxLogged = 1024;  // a flood of bad values logs this many and then stays quiet
constexpr int kMaxLevelFiles = 10'000;

}  // namespace

int levelsInGame() {
    if (onlineHooks().levelCount) return std::max(0, onlineHooks().levelCount());
    static std::filesystem::path countedIn;
    static int count = 0;
    const std::filesystem::path content =
        Engine::hasCurrent() ? Engine::current().resources().contentDir() : Resources::defaultContentDir();
    const std::filesystem::path dir = content / "Levels";
    if (dir != countedIn || count == 0) {
        countedIn = dir;
        count = 0;
        std::error_code ec;
        while (count < kMaxLevelFiles && std::filesystem::exists(dir / (std::to_string(count + 1) + ".txt"), ec)) {
            ++count;
        }
    }
    return count;
}

bool cloudValueInRange(const std::string& what, long long value, long long lo, long long hi, const char* outcome) {
    if (value >= lo && value <= hi) return true;
    auto& seen = logged();
    if (seen.size() < kMaxLogged && seen.insert({what, value}).second) {
        logWarning(str("playfab: ", what, " = ", value, " is out of range (", lo, " to ", hi, "); ", outcome));
    }
    return false;
}

void resetCloudValueLog() { logged().clear(); }

}  // namespace wb::online
