#include "game/progress/profile_keys.h"

#include <cstdint>
#include <cstdio>

namespace wb::keys {

std::string starsCount(int level) {
    // At least three digits; a sign goes in front of the padded digits, as "-003".
    const int64_t magnitude = level < 0 ? -static_cast<int64_t>(level) : level;
    char buf[48];
    std::snprintf(buf, sizeof buf, "Level.%s%03lld.StarsCount", level < 0 ? "-" : "",
                  static_cast<long long>(magnitude));
    return buf;
}

std::string score(int level) {
    return "Score" + std::to_string(level);
}

}  // namespace wb::keys
