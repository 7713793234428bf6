#pragma once
// The real-time clock of the profile and the stored form of "DateOfExit".
//
// The lives refill runs on the wall clock, never on game time: time spent with the game closed counts.
// The clock is injectable (ProfileServices::clock) so tests can move time without waiting.
//
// "DateOfExit" holds whole seconds since the Unix epoch (UTC) in decimal, for example "1718000000". The
// text does not depend on the time zone or daylight saving, so moving between zones never gains or loses
// refill time. "" and "0" mean "never left" (a fresh profile).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace wb {

// Seconds since the Unix epoch.
using RealClock = std::function<int64_t()>;

// The system's wall clock in seconds since the Unix epoch.
int64_t systemClockSeconds();

std::string formatExitTime(int64_t secondsSinceEpoch);

struct ExitTime {
    enum class State {
        unset,    // "" or "0": never left
        valid,    // `seconds` holds the moment
        damaged,  // anything else: not digits, or too large to be a time
    };
    State state = State::unset;
    int64_t seconds = 0;
};

ExitTime parseExitTime(std::string_view text);

}  // namespace wb
