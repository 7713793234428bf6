#include "game/shared/test_play.h"
#include "game/progress/init_script.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/level/level_data.h"
#include "game/level/level_editor_base.h"
#include "game/progress/profile_keys.h"
#include "game/shared/sound_base.h"

namespace wb {

InitScript* InitScript::Instance = nullptr;
int InitScript::Lifes = 0;
int InitScript::CapOfLife = 5;
int InitScript::Gems = 0;
float InitScript::RestLifeTimer = 0.f;
std::string InitScript::DateOfExit;
ProfileServices InitScript::services;

namespace {

constexpr int kMaxStars = 3;

const GameSettings& currentSettings() {
    return InitScript::services.gameSettings ? InitScript::services.gameSettings() : LevelEditorBase::current();
}

}  // namespace

void InitScript::resetClassState() {
    Instance = nullptr;
    Lifes = 0;
    CapOfLife = 5;
    Gems = 0;
    RestLifeTimer = 0.f;
    DateOfExit.clear();
}

int64_t InitScript::now() {
    return services.clock ? services.clock() : systemClockSeconds();
}

float InitScript::refillPeriodSeconds() const {
    const float total =
        TotalTimeForRestLifeHours * 3600.f + TotalTimeForRestLifeMin * 60.f + TotalTimeForRestLifeSec;
    // A period under one second would never let the timer count down to a life (it restarts at the period).
    return std::isfinite(total) && total >= 1.f ? total : 1.f;
}

SettingsStore& InitScript::store() const {
    WB_ASSERT(store_, "the profile has no settings store");
    return *store_;
}

void InitScript::save() const {
    store().save();
}
void InitScript::storeLifes() const {
    store().setInt(keys::Lifes, Lifes);
}
void InitScript::storeGems() const {
    store().setInt(keys::Gems, Gems);
}

// Gems and lives may be changed by another copy of the game on the same store: a change is saved as a
// change of what the file holds, and the balance is then what the file holds.
void InitScript::changeGems(int64_t delta) const {
    SettingsStore& s = store();
    storeCounterChanges();
    s.addInt(keys::Gems, delta, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    s.save();
    Gems = s.getInt(keys::Gems, Gems);
}

void InitScript::changeLifes(int delta) const {
    SettingsStore& s = store();
    storeCounterChanges();
    s.addInt(keys::Lifes, delta, 0, std::max(0, CapOfLife));
    s.save();
    Lifes = s.getInt(keys::Lifes, Lifes);
}

// Lives and gems changed through the class-wide fields alone (not through the operations above) are
// handed to the store as changes, never as a balance that may be older than the file's.
void InitScript::storeCounterChanges() const {
    SettingsStore& s = store();
    const int storedGems = s.getInt(keys::Gems, 0);
    if (Gems != storedGems) s.addInt(keys::Gems, Gems - storedGems, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max());
    const int storedLifes = s.getInt(keys::Lifes, 0);
    if (Lifes != storedLifes) s.addInt(keys::Lifes, Lifes - storedLifes, 0, std::max(0, CapOfLife));
}

// ---- start-up -------------------------------------------------------------------------------------------

void InitScript::awake() {
    engine_ = &Engine::current();
    store_ = &engine_->settings();
    Instance = this;
    SettingsStore& s = store();
    // The game settings object is made at start-up when no scene has made it yet.
    LevelEditorBase::ensure(*engine_);

    const GameSettings& settings = currentSettings();
    CapOfLife = std::max(0, settings.CapOfLife);
    TotalTimeForRestLifeHours = settings.TotalTimeForRestLifeHours;
    TotalTimeForRestLifeMin = settings.TotalTimeForRestLifeMin;
    TotalTimeForRestLifeSec = settings.TotalTimeForRestLifeSec;

    RestLifeTimer = s.getFloat(keys::RestLifeTimer, 0.f);
    DateOfExit = s.getString(keys::DateOfExit, "");
    Gems = s.getInt(keys::Gems, 0);
    Lifes = s.getInt(keys::Lifes, 0);

    // A damaged or outdated store (another refill period or lives cap) is read into the valid ranges.
    const float period = refillPeriodSeconds();
    if (!std::isfinite(RestLifeTimer) || RestLifeTimer < 0.f) {
        logWarning(str("Profile: stored refill timer ", RestLifeTimer, " is not usable; the timer restarts"));
        RestLifeTimer = 0.f;
    } else if (RestLifeTimer > period) {
        RestLifeTimer = period;
    }
    if (Lifes < 0 || Lifes > CapOfLife) {
        logWarning(str("Profile: stored lives ", Lifes, " outside 0 to ", CapOfLife, "; kept within"));
        Lifes = std::clamp(Lifes, 0, CapOfLife);
    }

    if (s.getInt(keys::Lauched, 0) == 0) {
        Lifes = CapOfLife;
        Gems = settings.FirstGems;
        s.setInt(keys::Gems, Gems);
        s.setInt(keys::Lifes, Lifes);
        s.setInt(keys::Lauched, 1);
        s.setFloat(keys::Music, 1.f);
        s.setInt(keys::Sound, 1);
        s.save();
    }

    if (services.setMusicVolume) services.setMusicVolume(s.getFloat(keys::Music, 0.f));
    if (services.setSoundVolume) services.setSoundVolume(static_cast<float>(s.getInt(keys::Sound, 0)));

    if (s.getInt(keys::NextLevelClicked, 0) == 1) OnNextLevelClicked();
    s.setInt(keys::NextLevelClicked, 0);
    s.save();
}

void InitScript::onEnable() {
    if (services.subscribeLevelSelected) {
        levelSelected_ = services.subscribeLevelSelected([this](int level) { OnLevelClicked(level); });
    }
}

void InitScript::onDisable() {
    levelSelected_.reset();
}

void InitScript::onDestroy() {
    levelSelected_.reset();
    storeOnLeaving();
    if (Instance == this) Instance = nullptr;
}

// Leaving a scene or the game: the lives, the refill timer, the gems and the moment of leaving. The refill
// clock runs in both scenes and counts real time up to DateOfExit, so the stored moment is always "now".
void InitScript::storeOnLeaving() {
    if (!store_ || wiped_) return;
    SettingsStore& s = *store_;
    s.setFloat(keys::RestLifeTimer, RestLifeTimer);
    storeCounterChanges();
    s.setString(keys::DateOfExit, formatExitTime(now()));
    s.save();
}

void InitScript::onApplicationQuit() {
    storeOnLeaving();
}

void InitScript::onApplicationPause(bool paused) {
    if (!paused || wiped_) return;
    SettingsStore& s = store();
    if (RestLifeTimer > 0.f) s.setFloat(keys::RestLifeTimer, RestLifeTimer);
    storeCounterChanges();
    DateOfExit = formatExitTime(now());
    s.setString(keys::DateOfExit, DateOfExit);
    s.save();
}

void InitScript::StartAfresh() {
    SettingsStore& s = store();
    s.deleteAll();
    s.save();
    wiped_ = true;
    resetClassState();
    Instance = this;  // until this scene ends
}

// ---- gems ---------------------------------------------------------------------------------------------

void InitScript::SetGems(int count) {
    Gems = count;
    storeGems();
    save();
}

void InitScript::AddGems(int count, GEMS_SOURCE_TYPE source) {
    changeGems(count);
    if (services.reportGemsSource) services.reportGemsSource(source, count);
    if (services.cloudIncBalance) services.cloudIncBalance(count);
}

// The profile's sounds (the gems spent, the refill button): through the hook when one is set (tests), else the
// game's sound player.
void InitScript::profileSound(AudioClip SoundBase::*clip, std::string_view name) {
    if (services.playSound) return services.playSound(name);
    playSound(clip);
}

void InitScript::SpendGems(int count, GEMS_SINK_TYPE sink) {
    profileSound(&SoundBase::coins, "coins");
    ++gemSpends;
    changeGems(-static_cast<int64_t>(count));
    if (services.reportGemsSink) services.reportGemsSink(sink, count);
    if (services.cloudDecBalance) services.cloudDecBalance(count);
}

int InitScript::RefreshGems() {
    SettingsStore& s = store();
    storeCounterChanges();
    s.save();
    s.refresh(keys::Gems);
    Gems = s.getInt(keys::Gems, Gems);
    return Gems;
}

bool InitScript::BuyLifeRefill(int price) {
    profileSound(&SoundBase::click, "click");
    if (RefreshGems() >= price) {
        SpendGems(price, GEMS_SINK_TYPE::LIFE_REFILL);
        RestoreLifes();
        return true;
    }
    if (services.showCurrencyShop) services.showCurrencyShop();
    return false;
}

// ---- lives ----------------------------------------------------------------------------------------------

void InitScript::RestoreLifes() {
    Lifes = CapOfLife;
    storeLifes();
    save();
}

void InitScript::AddLife(int count) {
    if (count <= 0) return;
    changeLifes(static_cast<int>(std::min<int64_t>(count, CapOfLife)));
}

int InitScript::GetLife() {
    if (Lifes > CapOfLife) {
        Lifes = CapOfLife;
        storeLifes();
        save();
    }
    return Lifes;
}

void InitScript::SpendLife(int count) {
    if (TestPlay::active) return;  // an editor's test play costs nothing
    if (Lifes <= 0 || count <= 0) return;
    changeLifes(-std::min(count, std::max(Lifes, 0)));
}

// ---- level choice and map ----------------------------------------------------------------------------

bool InitScript::menuBlocksLevelChoice(bool byPointer) const {
    if (byPointer && services.pointerOverUi && services.pointerOverUi()) return true;
    return engine_ && (engine_->find("MenuPlay") || engine_->find("MenuLifeShop"));
}

void InitScript::openLevelMenu(int level) {
    Result<TargetType> goal =
        services.goalOfLevel ? services.goalOfLevel(level) : LevelData::GetTargetOnLevel(level);
    if (!goal) {
        logError(str("Level ", level, " cannot be opened: ", goal.error()));
        return;
    }
    if (services.openPlayMenu) services.openPlayMenu(level, *goal);
}

void InitScript::OnLevelClicked(int level, bool byPointer) {
    if (menuBlocksLevelChoice(byPointer)) return;
    SetOpenLevel(level);
    openLevelMenu(level);
}

void InitScript::OnNextLevelClicked() {
    if (services.pointerOverUi && services.pointerOverUi()) return;
    const int next = GetOpenLevel(0) + 1;
    // Stored before the check: after the last map level this leaves "OpenLevel" one above the number of map
    // levels, which the map turns into the congratulations menu.
    SetOpenLevel(next);
    if (next > static_cast<int>(GetMapLevels().size()) || menuBlocksLevelChoice()) return;
    openLevelMenu(next);
}

const std::vector<MapLevelMarker>& InitScript::GetMapLevels() {
    if (MapLevels.empty() && services.mapLevelMarkers) {
        MapLevels = services.mapLevelMarkers();
        std::stable_sort(
            MapLevels.begin(), MapLevels.end(),
            [](const MapLevelMarker& a, const MapLevelMarker& b) { return a.number < b.number; });
    }
    return MapLevels;
}

int InitScript::GetLatestReachedLevel() {
    if (engine_ && engine_->activeSceneName() == "map") {
        int latest = 0;
        for (const MapLevelMarker& m : GetMapLevels()) {
            if (!m.locked) latest = std::max(latest, m.number);
        }
        return latest;
    }
    if (services.currentLevel) return services.currentLevel();
    return std::max(1, GetOpenLevel(0));
}

int InitScript::GetOpenLevel(int def) const {
    return store().getInt(keys::OpenLevel, def);
}

void InitScript::SetOpenLevel(int level) {
    store().setInt(keys::OpenLevel, level);
    save();
}

// ---- results ------------------------------------------------------------------------------------------

int InitScript::GetBestStars(int level) const {
    return std::clamp(store().getInt(keys::starsCount(level), 0), 0, kMaxStars);
}

int InitScript::GetBestScore(int level) const {
    return store().getInt(keys::score(level), 0);
}

bool InitScript::IsLevelOpen(int level) const {
    if (level == 1) return true;
    return level > 1 && GetBestStars(level - 1) >= 1;
}

LevelResultUpdate InitScript::RecordLevelWon(int level, int stars, int score) {
    LevelResultUpdate update;
    if (TestPlay::active) return update;  // a sketch's result is not the level's
    SettingsStore& s = store();
    s.setInt(keys::Won, 1);
    stars = std::clamp(stars, 0, kMaxStars);
    // A damaged stored value outside 0..3 is rewritten as the value the player sees (or the new result).
    const int rawStars = s.getInt(keys::starsCount(level), 0);
    const int bestStars = std::clamp(rawStars, 0, kMaxStars);
    // Bests are raised against what the file holds, so another copy's better result is kept.
    if (rawStars != bestStars) s.setInt(keys::starsCount(level), std::max(bestStars, stars));
    if (bestStars < stars) {
        s.raiseInt(keys::starsCount(level), stars);
        update.starsImproved = true;
    }
    if (s.getInt(keys::score(level), 0) < score) {
        s.raiseInt(keys::score(level), score);
        update.scoreImproved = true;
    }
    s.save();
    return update;
}

bool InitScript::GetWon() const {
    return store().getInt(keys::Won, 0) == 1;
}

void InitScript::SetWon(bool won) {
    store().setInt(keys::Won, won ? 1 : 0);
    save();
}

// ---- sound switches -------------------------------------------------------------------------------------

float InitScript::GetMusicVolume(float def) const {
    return store().getFloat(keys::Music, def);
}

void InitScript::SetMusic(bool on) {
    const float volume = on ? 1.f : 0.f;
    store().setFloat(keys::Music, volume);
    save();
    if (services.setMusicVolume) services.setMusicVolume(volume);
}

bool InitScript::GetSoundOn() const {
    return store().getInt(keys::Sound, 0) == 1;
}

void InitScript::SetSound(bool on) {
    store().setInt(keys::Sound, on ? 1 : 0);
    save();
    if (services.setSoundVolume) services.setSoundVolume(on ? 1.f : 0.f);
}

}  // namespace wb
