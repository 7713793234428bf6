#pragma once
// The goal of a level: its type and the counter that says when the goal is met.
//
// Every goal type keeps a counter, so the goal display and the level-end check can read it each frame
// whatever the level asks for. The level reader sets the totals:
//   Top        - 6: the top row's bubbles to clear (a Top level hangs its field from six of them)
//   Round      - 1: the centre piece, freed when the bubbles around it are gone
//   RescuePets - the number of creature bubbles in the layout
// The rules that count progress toward Top and Round goals belong to the level rules, not to this file.
#include <cstdint>
#include <optional>

namespace wb {

enum class TargetType : std::int32_t { Top = 0, Round = 1, RescuePets = 2 };

// True for the goal type values a level file may give (0, 1, 2).
constexpr bool isTargetType(int value) {
    return value >= 0 && value <= 2;
}
const char* targetTypeName(TargetType t);

// The goal counter: how much of the goal is done and how much is needed.
struct Target {
    int target_count = 0;        // done so far; starts at 0
    int total_target_count = 0;  // needed

    void AddTargetCount(int inc) { target_count += inc; }
    // A goal with nothing needed is complete from the start.
    bool CheckTargetComplete() const { return target_count >= total_target_count; }
};

class TargetManager {
  public:
    explicit TargetManager(TargetType type) : targetType(type), target(Target{}) {}

    TargetType targetType;
    std::optional<Target> target;  // always present for the three goal types
};

}  // namespace wb
