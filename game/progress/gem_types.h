#pragma once
// Where gems come from and where they go; both are reported to analytics with every gem change.
#include <cstdint>
#include <string_view>

namespace wb {

enum class GEMS_SOURCE_TYPE : std::int32_t {
    UNKOWN = 0,
    REWARDED_ADS = 1,
    NEW_USER = 3,  // reserved: the first-run gems are not reported as a gain
};

enum class GEMS_SINK_TYPE : std::int32_t {
    UNKOWN = 0,
    OUT_OF_MOVES = 1,
    LIFE_REFILL = 2,
    BOOST = 3,
};

constexpr std::string_view toString(GEMS_SOURCE_TYPE t) {
    switch (t) {
        case GEMS_SOURCE_TYPE::REWARDED_ADS:
            return "REWARDED_ADS";
        case GEMS_SOURCE_TYPE::NEW_USER:
            return "NEW_USER";
        case GEMS_SOURCE_TYPE::UNKOWN:
            break;
    }
    return "UNKOWN";
}

constexpr std::string_view toString(GEMS_SINK_TYPE t) {
    switch (t) {
        case GEMS_SINK_TYPE::OUT_OF_MOVES:
            return "OUT_OF_MOVES";
        case GEMS_SINK_TYPE::LIFE_REFILL:
            return "LIFE_REFILL";
        case GEMS_SINK_TYPE::BOOST:
            return "BOOST";
        case GEMS_SINK_TYPE::UNKOWN:
            break;
    }
    return "UNKOWN";
}

}  // namespace wb
