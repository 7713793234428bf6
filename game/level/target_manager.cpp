/*
 * Turns a goal type into fixed text, with "?" for a value outside the three it knows.
 */
#include "game/level/target_manager.h"

namespace wb {

const char* targetTypeName(TargetType t) {
    switch (t) {
        case TargetType::Top:
            return "Top";
        case TargetType::Round:
            return "Round";
        case TargetType::RescuePets:
            return "RescuePets";
    }
    return "?";
}

}  // namespace wb
