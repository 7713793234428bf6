#pragma once
// InitScript: the player profile. Lives with their refill clock, gems, the level chosen on the map, the best
// results per level and the sound switches, kept in the engine's settings store (keys in profile_keys.h).
//
// The profile lives in class-wide fields for the whole run, so every scene reads the same values. Each
// scene ("map", "game") holds a profile object; a new one takes over `Instance` and reloads the fields
// from the store when it is created. Every change made through the operations below is written to the
// store and the store saved at once. The refill timer itself (RestLifeTimer) changes every second and is
// written when the application is paused and when the profile object ends.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "game/level/game_settings.h"
#include "game/progress/gem_types.h"
#include "game/progress/profile_services.h"

namespace wb {

class AudioClip;
class SoundBase;

class Engine;
class SettingsStore;

// What recordLevelWon changed.
struct LevelResultUpdate {
    bool starsImproved = false;
    bool scoreImproved = false;
};

class InitScript : public Component {
  public:
    // ---- class-wide profile
    static InitScript* Instance;    // the live profile object; null when none exists
    static int Lifes;               // lives held, 0 to CapOfLife
    static int CapOfLife;           // most lives; 5 until a profile reads the game settings
    static int Gems;                // gem balance; may go below 0 (spends are checked by their callers)
    static float RestLifeTimer;     // seconds until the next life comes back; 0 when no refill runs
    static std::string DateOfExit;  // when the player last left (exit_time.h); also the moment up to which
                                    // real time has been counted toward the refill
    static ProfileServices services;

    // Back to the values before any profile existed (tests; a wiped store). Services are left alone.
    static void resetClassState();

    // ---- instance fields, copied from the game settings when the profile is created
    float TotalTimeForRestLifeHours = 0.f;
    float TotalTimeForRestLifeMin = 15.f;
    float TotalTimeForRestLifeSec = 60.f;
    bool BoostActivated = false;  // a boost is switched on for the coming shot; cleared at every launch

    // The time to give back one life, in seconds (at least 1).
    float refillPeriodSeconds() const;
    // Now, from services.clock or the system clock.
    static int64_t now();

    // ---- gems: never refused here; callers compare Gems with a price first.
    void SetGems(int count);  // the cloud balance
    void AddGems(int count, GEMS_SOURCE_TYPE source);
    void SpendGems(int count, GEMS_SINK_TYPE sink);  // may leave Gems below 0
    // Gems spent so far in this process, by any profile: a level's run notes whether gems bought something
    // during the level (its replay starts from a new player's purse and could not buy the same).
    static inline uint64_t gemSpends = 0;
    // The lives popup's buy button: with at least `price` gems, spends them (LIFE_REFILL) and restores the
    // lives; returns true. With fewer gems opens the gems shop and returns false.
    bool BuyLifeRefill(int price);
    // The balance as the store holds it now (another copy of the game may have spent or earned gems);
    // check prices against this.
    int RefreshGems();

    // ---- lives; counts of 0 or less do nothing
    void RestoreLifes();        // Lifes := CapOfLife
    void AddLife(int count);    // never above CapOfLife
    int GetLife();              // lowers Lifes to CapOfLife first if above
    void SpendLife(int count);  // nothing at 0 lives; never below 0

    // ---- level choice and map
    // The map's level-selected event. Ignored while the pointer is over an interface element or the
    // pre-level menu "MenuPlay" or the lives popup "MenuLifeShop" is open; a choice by the keyboard or the
    // gamepad (`byPointer` false) does not look at where the pointer is.
    void OnLevelClicked(int level, bool byPointer = true);
    // Opens the pre-level menu of the level after the stored open level (the win menu's next-level button).
    // After the last map level "OpenLevel" is left one above the number of map levels and no menu opens.
    void OnNextLevelClicked();
    // The map's markers sorted by level number, cached on first non-empty answer.
    const std::vector<MapLevelMarker>& GetMapLevels();
    // On the map: the highest level number among the open markers (0 when none); elsewhere the level
    // being played.
    int GetLatestReachedLevel();

    int GetOpenLevel(int def = 0) const;
    void SetOpenLevel(int level);

    // ---- results
    // Best stars of a level, 0 to 3 (a damaged stored value is read into that range).
    int GetBestStars(int level) const;
    int GetBestScore(int level) const;
    // Level 1 is always open; level n > 1 is open when level n - 1 has at least one stored star.
    bool IsLevelOpen(int level) const;
    // The win: stores "Won" = 1, and the stars (clamped to 0..3) and score of `level` where they beat the
    // stored best. Stored bests never go down here.
    LevelResultUpdate RecordLevelWon(int level, int stars, int score);
    bool GetWon() const;
    void SetWon(bool won);  // a level starts: false; the map state clears it

    // ---- sound switches
    float GetMusicVolume(float def = 0.f) const;  // 0 or 1
    void SetMusic(bool on);                       // stores and applies the volume
    bool GetSoundOn() const;
    void SetSound(bool on);

    // Deletes every stored value of the player and forgets the profile: the next profile object starts as
    // on the very first run. Nothing more is written by this object.
    void StartAfresh();

    // ---- lifecycle
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;

  private:
    static void profileSound(AudioClip SoundBase::*clip, std::string_view name);
    SettingsStore& store() const;
    void save() const;
    void storeLifes() const;
    void storeGems() const;
    void changeGems(int64_t delta) const;
    void changeLifes(int delta) const;
    void storeCounterChanges() const;
    void openLevelMenu(int level);
    bool menuBlocksLevelChoice(bool byPointer = true) const;

    Engine* engine_ = nullptr;
    SettingsStore* store_ = nullptr;
    std::vector<MapLevelMarker> MapLevels;
    Subscription levelSelected_;
    bool wiped_ = false;  // StartAfresh: the store stays empty
    void storeOnLeaving();
};

}  // namespace wb
