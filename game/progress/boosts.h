#pragma once
// Boosts the player buys for gems: what each kind is, and the two flags of the launcher boosts, which stay
// armed from the purchase until a level is won or lost (they are never saved).
#include <cstdint>

namespace wb {

enum class BoostType : std::int32_t {
    ExtraSwitchBallsBoost = 0,  // the launcher's third slot
    ColorBallBoost = 1,         // the bubble in the launcher becomes a rainbow bubble
    AimBoost = 2,               // the launcher glows and the aim line lights its dots
};
inline constexpr int kBoostKinds = 3;

struct BoostVariables {
    static inline bool AimBoost = false;
    static inline bool ExtraSwitchBallsBoost = false;
    // Both launcher boosts off (entering GameOver or WinProccess).
    static void ResetBoosts() {
        AimBoost = false;
        ExtraSwitchBallsBoost = false;
    }
};

}  // namespace wb
