#include "game/progress/counter_labels.h"

#include <cmath>
#include <cstdio>
#include "engine/language.h"

namespace wb {

namespace {

std::string twoDigits(long long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", v);
    return buf;
}

}  // namespace

std::string refillCountdownText(int lifes, int capOfLife, float restLifeTimerSeconds, float refillHoursPart) {
    if (lifes >= capOfLife) return std::string("   ") + tr("Full");

    // Whole seconds; NaN and negatives show as zero, and the cast stays within range.
    double t = std::isfinite(restLifeTimerSeconds) && restLifeTimerSeconds > 0.f ? restLifeTimerSeconds : 0.0;
    if (t > 1e12) t = 1e12;
    const long long total = static_cast<long long>(std::floor(t));
    if (refillHoursPart > 0.f) {
        const long long h = total / 3600, m = (total - 3600 * h) / 60, s = total - 3600 * h - 60 * m;
        return twoDigits(h) + ":" + twoDigits(m) + ":" + twoDigits(s);
    }
    const long long m = total / 60, s = total - 60 * m;
    return twoDigits(m) + ":" + twoDigits(s);
}

std::optional<std::string> counterText(std::string_view name, const CounterValues& v) {
    if (name == "Moves") {
        // Moves are whole numbers kept as a float; cut off any fraction, never show below 0.
        float moves = std::isfinite(v.movesLeft) && v.movesLeft > 0.f ? v.movesLeft : 0.f;
        // The cap keeps the cast in range, since converting a float too large for long long is
        // undefined.
        if (moves > 1e9f) moves = 1e9f;
        return std::to_string(static_cast<long long>(moves));
    }
    if (name == "Scores" || name == "Score") return std::to_string(v.score);
    if (name == "Level") return std::to_string(v.openLevel);
    if (name == "Target") {
        if (!v.rescueGoal) return std::nullopt;
        return std::to_string(v.freed) + "/" + std::to_string(v.needed);
    }
    if (name == "Lifes") return std::to_string(v.lifes);
    if (name == "Gems") return std::to_string(v.gems);
    if (name == "PriceRefill") return std::to_string(v.costIfRefill);
    if (name == "FailedExtraMoves") return "+" + std::to_string(v.extraFailedMoves);
    return std::nullopt;
}

bool movesLabelWarns(float movesLeft, bool playing) {
    // Exactly 5 moves warns, 6 does not; a NaN compares false and so never warns.
    return playing && movesLeft <= 5.f;
}

}  // namespace wb
