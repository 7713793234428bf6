/*
 * Reads the wall clock and converts its seconds to and from the stored decimal text, sorting what
 * it reads into unset, valid or damaged.
 */
#include "game/progress/exit_time.h"

#include <charconv>
#include <chrono>

namespace wb {

int64_t systemClockSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string formatExitTime(int64_t secondsSinceEpoch) {
    return std::to_string(secondsSinceEpoch);
}

ExitTime parseExitTime(std::string_view text) {
    if (text.empty() || text == "0") return {};
    // from_chars alone would accept a minus sign, so "-5" is turned away here.
    for (char c : text) {
        if (c < '0' || c > '9') return {ExitTime::State::damaged, 0};
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for int64_t comes back as an error in ec.
    if (ec != std::errc() || end != text.data() + text.size()) return {ExitTime::State::damaged, 0};
    if (value == 0) return {};  // "000": the zero moment, as "0"
    return {ExitTime::State::valid, value};
}

}  // namespace wb
