#pragma once
// What a number from the server may be before the game uses it. The server can be stale, damaged or
// lying: a level is one of the levels the game has, stars are 0-3, a score and a gem balance are not
// negative and stay below bounds no honest play reaches. A value outside is logged once (per name and
// value, for the run) and left out, so a bad answer changes nothing on the device.
//
// Main thread only.
#include <string>

namespace wb::online {

inline constexpr int kCloudMaxStars = 3;
// Far above what any level gives or any purse holds; a value above is a damaged or forged one.
inline constexpr int kCloudMaxScore = 100'000'000;
inline constexpr int kCloudMaxGems = 10'000'000;

// The number of levels the game has (the level files "Levels/1" up, counted once per content folder);
// OnlineHooks::levelCount answers instead when it is set.
int levelsInGame();

// True when lo <= value <= hi; else logs "playfab: <what> = <value> is out of range; ignored" the first
// time this name and value are seen, and answers false. `outcome` says what the caller does instead.
bool cloudValueInRange(const std::string& what, long long value, long long lo, long long hi,
                       const char* outcome = "ignored");

// Forgets which refusals were logged (tests, a new account).
void resetCloudValueLog();

}  // namespace wb::online
