/*
 * Holds the state of the current level and the operations on its goal and palette. A load fetches
 * the level text through the services, with a second try, and passes it to the goal-only or the
 * full reader, which fill the static members. Because these members are shared, reading another
 * level changes what the goal and palette functions answer.
 */
#include "game/level/level_data.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace wb {

std::array<int, LevelData::kTableSize> LevelData::map{};
std::map<int, ItemColor> LevelData::colorsDict;
int LevelData::colors = 0;
int LevelData::star1 = 0;
int LevelData::star2 = 0;
int LevelData::star3 = 0;
int LevelData::maxCols = 0;
int LevelData::maxRows = 0;
std::array<int, 4> LevelData::powerups{};
std::optional<TargetManager> LevelData::targetManager;
LevelServices LevelData::services = defaultLevelServices();
std::string LevelData::lastError;
float LevelData::limitAmount_ = 40.0f;

// NaN needs its own test because NaN < 0 is false and it would otherwise be stored. A value of -3
// becomes 0.
void LevelData::LimitAmount(float moves) {
    limitAmount_ = (std::isnan(moves) || moves < 0.0f) ? 0.0f : moves;
}

// The 40 moves repeat the initial value of limitAmount_ above, so the two must change together.
void LevelData::resetToInitialValues() {
    map.fill(0);
    colorsDict.clear();
    colors = 0;
    star1 = star2 = star3 = 0;
    maxCols = maxRows = 0;
    powerups.fill(0);
    targetManager.reset();
    limitAmount_ = 40.0f;
    lastError.clear();
}

// Logs before the move, which leaves message unspecified. The returned Error is built from the
// stored copy.
Result<void> LevelData::fail(std::string message) {
    logError(message);
    lastError = std::move(message);
    return Error{lastError};
}

std::string LevelData::levelPath(int level) {
    return str("Levels/", level);
}

Result<std::string> LevelData::loadLevelText(int level) {
    const std::string path = levelPath(level);
    // Starting from an error makes the loop run, and it is also the result when no loadText
    // service is set: "Levels/7: level file not found".
    Result<std::string> text = Error{"not found"};
    // A resource that is not there the first time is asked for once more.
    for (int attempt = 0; attempt < 2 && !text; ++attempt) {
        if (services.loadText) text = services.loadText(path);
    }
    if (!text) return Error{str(path, ": level file ", text.error())};
    return text;
}

Result<void> LevelData::LoadLevel(int currentLevel) {
    auto text = loadLevelText(currentLevel);
    if (!text) return fail(text.error());
    return ProcesDataFromString(*text, levelPath(currentLevel));
}

// This is a real read into the shared state, not a mere query.
Result<TargetType> LevelData::GetTargetOnLevel(int levelNumber) {
    auto read = LoadLevel(levelNumber);
    if (!read) return Error{read.error()};
    if (!targetManager) return Error{str(levelPath(levelNumber), ": the level has no MODE line")};
    return targetManager->targetType;
}

Result<void> LevelData::LoadLevel(const std::function<void(int rows, int cols)>& callback) {
    int level = services.openLevel ? services.openLevel() : 0;
    if (level == 0) level = 1;
    // Told before the read, so the level number is set even when the read fails; the callback runs
    // only after success.
    if (services.setCurrentLevel) services.setCurrentLevel(level);
    auto read = LoadDataFromLocal(level);
    if (!read) return read;
    if (callback) callback(maxRows, maxCols);
    return Ok{};
}

Result<void> LevelData::LoadDataFromLocal(int currentLevel) {
    auto text = loadLevelText(currentLevel);
    if (!text) return fail(text.error());
    return ProcessGameDataFromString(*text, levelPath(currentLevel));
}

// --- Goal ---------------------------------------------------------------------------------------------

void LevelData::SetTarget(TargetType targetType) {
    // Replaces any earlier goal together with its counters.
    targetManager.emplace(targetType);
}

TargetType LevelData::GetTarget() {
    return targetManager ? targetManager->targetType : TargetType::Top;
}

bool LevelData::IsTargetCubs() {
    return targetManager && targetManager->targetType == TargetType::RescuePets;
}

int LevelData::GetTargetCount() {
    return targetManager && targetManager->target ? targetManager->target->target_count : 0;
}

int LevelData::GetTotalTargetCount() {
    return targetManager && targetManager->target ? targetManager->target->total_target_count : 0;
}

void LevelData::AddTargetCount(int inc) {
    if (targetManager && targetManager->target) targetManager->target->AddTargetCount(inc);
}

void LevelData::SetTotalTargetCount(int inc) {
    if (targetManager && targetManager->target) targetManager->target->total_target_count = inc;
}

bool LevelData::CheckTargetComplete() {
    if (!targetManager || !targetManager->target || !targetManager->target->CheckTargetComplete())
        return false;
    // Without a stars service the count is 0, so the level does not complete.
    return (services.stars ? services.stars() : 0) >= 1;
}

// --- Palette ------------------------------------------------------------------------------------------

int LevelData::randomInt(int lo, int hi) {
    // A range of one value is answered without calling the service. For 0 to 4, a service result
    // of 9 is clamped to 4.
    if (hi <= lo || !services.randomInt) return lo;
    return std::clamp(services.randomInt(lo, hi), lo, hi);
}

Result<ItemColor> LevelData::GetRandomColor() {
    if (colorsDict.empty()) return Error{"the level palette is empty: no level has been read"};
    // Five colours give keys 0 to 4. This relies on the keys having no gaps; the lookup below
    // reports a gap as an error.
    const int key = randomInt(0, static_cast<int>(colorsDict.size()) - 1);
    auto it = colorsDict.find(key);
    if (it == colorsDict.end()) return Error{str("the level palette has no colour under key ", key)};
    return it->second;
}

}  // namespace wb
