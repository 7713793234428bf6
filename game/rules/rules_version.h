#pragma once
// The version of the game's rules as a recording sees them: raised whenever a change makes the same seed,
// content and input play out differently (a shot landing elsewhere, a level ending at another moment), so
// that a recording made under other rules is refused instead of replayed to a different result.
namespace wb {

// 2: a run carries the strip its level's view was framed above, and a card a level opens is closed by the
// run's own input (the replayer no longer closes it).
inline constexpr int kRulesVersion = 2;

}  // namespace wb
