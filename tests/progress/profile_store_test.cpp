// The profile in the settings store: the first run, the key names, and everything surviving a restart.
#include <gtest/gtest.h>

#include <vector>

#include "game/level/game_settings.h"
#include "profile_support.h"

namespace {

using wb::InitScript;
using wbtest::kStartTime;
using wbtest::ProfileTest;

TEST_F(ProfileTest, FirstRunCreatesTheProfileFromTheGameSettings) {
    wb::GameSettings settings;
    settings.CapOfLife = 4;
    settings.FirstGems = 33;
    // The explicit return type matters: without it the lambda would return a copy, and the
    // reference handed on would dangle. The hook must be set before makeProfile(), as the first
    // run takes its cap and gems from here.
    InitScript::services.gameSettings = [&]() -> const wb::GameSettings& { return settings; };
    std::vector<float> music, sound;
    InitScript::services.setMusicVolume = [&](float v) { music.push_back(v); };
    InitScript::services.setSoundVolume = [&](float v) { sound.push_back(v); };

    makeProfile();
    EXPECT_EQ(InitScript::CapOfLife, 4);
    EXPECT_EQ(InitScript::Lifes, 4);
    EXPECT_EQ(InitScript::Gems, 33);
    // Stored and saved before anything else reads them.
    auto other = wb::SettingsStore::open(folder_);
    EXPECT_EQ(other->getInt("Lauched"), 1);
    EXPECT_EQ(other->getInt("Lifes"), 4);
    EXPECT_EQ(other->getInt("Gems"), 33);
    EXPECT_FLOAT_EQ(other->getFloat("Music"), 1.f);
    EXPECT_EQ(other->getInt("Sound"), 1);
    // One entry in each list: creating the profile passes each volume on exactly once.
    EXPECT_EQ(music, std::vector<float>{1.f});
    EXPECT_EQ(sound, std::vector<float>{1.f});

    // The second run keeps what the player has.
    InitScript::Instance->SpendLife(1);
    // 4 - 1 = 3 lives and 33 - 3 = 30 gems must come back after the restart. Taking the second run
    // for a first one would give 4 and 33 again.
    InitScript::Instance->SpendGems(3, wb::GEMS_SINK_TYPE::BOOST);
    restart();
    makeProfile();
    EXPECT_EQ(InitScript::Lifes, 3);
    EXPECT_EQ(InitScript::Gems, 30);
}

// Star keys pad the number to at least three digits, not counting a minus sign, and never shorten
// a longer one; score keys are not padded. Results already stored are found only by these exact
// names, so changing a format would lose them.
TEST_F(ProfileTest, KeyNamesOfTheStore) {
    EXPECT_EQ(wb::keys::starsCount(7), "Level.007.StarsCount");
    EXPECT_EQ(wb::keys::starsCount(42), "Level.042.StarsCount");
    EXPECT_EQ(wb::keys::starsCount(1234), "Level.1234.StarsCount");
    EXPECT_EQ(wb::keys::starsCount(0), "Level.000.StarsCount");
    EXPECT_EQ(wb::keys::starsCount(-3), "Level.-003.StarsCount");
    EXPECT_EQ(wb::keys::score(7), "Score7");
    EXPECT_EQ(wb::keys::score(120), "Score120");
}

// Every key the profile writes, read back from the file by a new run.
TEST_F(ProfileTest, TheKeyTableSurvivesARestart) {
    auto& p = makeProfile();  // first run
    // A new profile starts here with 5 lives and 20 gems, which gives the 3 and 25 expected below.
    p.SpendLife(2);
    p.AddGems(5, wb::GEMS_SOURCE_TYPE::REWARDED_ADS);
    p.SetOpenLevel(7);
    p.RecordLevelWon(7, 2, 1500);
    p.SetMusic(false);
    p.SetSound(false);
    // This sets the value in memory only; ending the run is what writes it to the store. Moving
    // the clock by 77 s first makes the stored moment differ from the start time.
    InitScript::RestLifeTimer = 321.f;
    now_ += 77;
    restart();

    // The keys are spelled out instead of taken from the constants, so a renamed constant cannot
    // slip through unnoticed.
    EXPECT_EQ(store_->getInt("Lauched"), 1);
    EXPECT_EQ(store_->getInt("Lifes"), 3);
    EXPECT_EQ(store_->getInt("Gems"), 25);
    EXPECT_FLOAT_EQ(store_->getFloat("RestLifeTimer"), 321.f);
    EXPECT_EQ(store_->getString("DateOfExit"), std::to_string(kStartTime + 77));
    EXPECT_FLOAT_EQ(store_->getFloat("Music"), 0.f);
    EXPECT_EQ(store_->getInt("Sound"), 0);
    EXPECT_EQ(store_->getInt("NextLevelClicked"), 0);
    EXPECT_EQ(store_->getInt("OpenLevel"), 7);
    EXPECT_EQ(store_->getInt("Won"), 1);
    EXPECT_EQ(store_->getInt("Level.007.StarsCount"), 2);
    EXPECT_EQ(store_->getInt("Score7"), 1500);

    auto& again = makeProfile();
    EXPECT_EQ(InitScript::Lifes, 3);
    EXPECT_EQ(InitScript::Gems, 25);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 321.f);
    EXPECT_EQ(InitScript::DateOfExit, std::to_string(kStartTime + 77));
    EXPECT_EQ(again.GetOpenLevel(), 7);
    EXPECT_EQ(again.GetBestStars(7), 2);
    EXPECT_EQ(again.GetBestScore(7), 1500);
    EXPECT_TRUE(again.GetWon());
    EXPECT_FALSE(again.GetSoundOn());
    EXPECT_FLOAT_EQ(again.GetMusicVolume(), 0.f);
}

TEST_F(ProfileTest, PauseWritesTheTimerOnlyWhileItRuns) {
    auto& p = makeProfile();
    (void)p;
    // The value is put in the store behind the profile's back. A pause with the timer at 0 must
    // leave these 55 s alone, while a running timer of 12 s replaces them.
    store_->setFloat("RestLifeTimer", 55.f);
    InitScript::RestLifeTimer = 0.f;
    engine_->pause(true);
    EXPECT_FLOAT_EQ(store_->getFloat("RestLifeTimer"), 55.f);
    InitScript::RestLifeTimer = 12.f;
    engine_->pause(true);
    EXPECT_FLOAT_EQ(store_->getFloat("RestLifeTimer"), 12.f);
}

TEST_F(ProfileTest, BestResultsOnlyImprove) {
    auto& p = makeProfile();
    // One win, whether it beats the stars and the score held so far, and the best values after it.
    // Stars and score are judged separately.
    struct Win {
        int stars, score;
        bool starsBetter, scoreBetter;
        int bestStars, bestScore;
    };
    // The rows run in order on one level, so each starts from the best of the rows before it and
    // cannot be moved alone. In the last row 9 stars are cut to 3 before the comparison, so they
    // do not beat the 3 already held.
    const Win wins[] = {
        {2, 1000, true, true, 2, 1000},                                     // first win
        {1, 2000, false, true, 2, 2000},                                    // fewer stars, better score
        {3, 500, true, false, 3, 2000},                                     // more stars, lower score
        {3, 2000, false, false, 3, 2000},                                   // equal is not better
        {0, 0, false, false, 3, 2000},    {9, 2500, false, true, 3, 2500},  // stars above 3 count as 3
    };
    for (const Win& w : wins) {
        SCOPED_TRACE(testing::Message() << w.stars << " stars, score " << w.score);
        wb::LevelResultUpdate u = p.RecordLevelWon(4, w.stars, w.score);
        EXPECT_EQ(u.starsImproved, w.starsBetter);
        EXPECT_EQ(u.scoreImproved, w.scoreBetter);
        EXPECT_EQ(p.GetBestStars(4), w.bestStars);
        EXPECT_EQ(p.GetBestScore(4), w.bestScore);
        EXPECT_EQ(store_->getInt("Level.004.StarsCount"), w.bestStars);
        EXPECT_EQ(store_->getInt("Score4"), w.bestScore);
    }
    EXPECT_EQ(p.GetBestStars(5), 0) << "other levels are untouched";
    EXPECT_EQ(p.GetBestScore(5), 0);
}

TEST_F(ProfileTest, DamagedStoredStarsAreReadAsZeroToThreeAndHealedByTheNextWin) {
    auto& p = makeProfile();
    // Both values go straight into the store, past the limits that RecordLevelWon applies.
    store_->setInt("Level.002.StarsCount", 40);
    store_->setInt("Level.003.StarsCount", -2);
    EXPECT_EQ(p.GetBestStars(2), 3);
    EXPECT_EQ(p.GetBestStars(3), 0);
    // The 40 counts as 3, so one star improves nothing, yet the win still writes the corrected 3
    // back.
    EXPECT_FALSE(p.RecordLevelWon(2, 1, 0).starsImproved);
    EXPECT_EQ(store_->getInt("Level.002.StarsCount"), 3);
    // The -2 counts as 0, so a single star is already an improvement.
    EXPECT_TRUE(p.RecordLevelWon(3, 1, 0).starsImproved);
    EXPECT_EQ(store_->getInt("Level.003.StarsCount"), 1);
}

TEST_F(ProfileTest, MapLockRule) {
    auto& p = makeProfile();
    // Level 1 is open without a result, and 0 is not a level. Level 2 opens once level 1 has been
    // won, but that win does not reach as far as level 3.
    EXPECT_TRUE(p.IsLevelOpen(1));
    EXPECT_FALSE(p.IsLevelOpen(2));
    EXPECT_FALSE(p.IsLevelOpen(0));
    p.RecordLevelWon(1, 1, 100);
    EXPECT_TRUE(p.IsLevelOpen(2));
    EXPECT_FALSE(p.IsLevelOpen(3));
}

TEST_F(ProfileTest, WonFlag) {
    auto& p = makeProfile();
    EXPECT_FALSE(p.GetWon());
    p.RecordLevelWon(3, 1, 10);
    EXPECT_TRUE(p.GetWon());
    // The flag stays set after a win until it is cleared here, and clearing it also writes 0 to
    // the store.
    p.SetWon(false);
    EXPECT_FALSE(p.GetWon());
    EXPECT_EQ(store_->getInt("Won"), 0);
}

}  // namespace
