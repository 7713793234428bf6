#pragma once
// The texts of the profile and level labels (`Counter` objects, chosen by the object's name) and of the
// lives countdown. Pure functions: the interface shows what they return.
#include <optional>
#include <string>
#include <string_view>

namespace wb {

// The lives countdown: "   Full" (three spaces first) when every life is held; otherwise the time left
// on the refill timer, "hh:mm:ss" when the configured refill period has an hours part, else "mm:ss"
// (minutes may pass 99). Fractions of a second are cut off; a negative timer shows as zero.
std::string refillCountdownText(int lifes, int capOfLife, float restLifeTimerSeconds, float refillHoursPart);

// What a `Counter` label shows.
struct CounterValues {
    float movesLeft = 0.f;     // "Moves"
    int score = 0;             // "Scores" / "Score"
    int openLevel = 0;         // "Level": stored "OpenLevel", default 0
    bool rescueGoal = false;   // "Target": the goal is RescuePets
    int freed = 0;             // "Target": creatures freed
    int needed = 0;            // "Target": creatures to free
    int lifes = 0;             // "Lifes": InitScript::GetLife()
    int gems = 0;              // "Gems"
    int costIfRefill = 0;      // "PriceRefill"
    int extraFailedMoves = 0;  // "FailedExtraMoves"
};

// The text of the label whose object has that name. Nothing for an unknown name, and for "Target" when the
// goal is not RescuePets (that label draws the missing-goal warning instead).
std::optional<std::string> counterText(std::string_view objectName, const CounterValues& v);

// The "Moves" label turns red, switches its outline on and sounds the alert at 5 moves or fewer while the
// level is being played.
bool movesLabelWarns(float movesLeft, bool playing);

}  // namespace wb
