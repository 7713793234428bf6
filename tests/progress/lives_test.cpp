// Lives: the cap, spending, and the refill clock on real time with the time spent away.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/log.h"
#include "game/progress/counter_labels.h"
#include "profile_support.h"

namespace {

using wb::InitScript;
using wbtest::kStartTime;
using wbtest::ProfileTest;

// With the built-in settings: 5 lives, 0 h + 15 min + 60 s = 960 s per life.
constexpr float kPeriod = 960.f;

TEST_F(ProfileTest, RefillPeriodComesFromTheThreePartsOfTheSettings) {
    auto& p = makeProfile();
    EXPECT_FLOAT_EQ(p.refillPeriodSeconds(), kPeriod);
    auto& counter = makeCounter();
    // The counter's own total is checked after a frame has run, and it must agree with the period
    // the profile computes.
    frames(1);
    EXPECT_FLOAT_EQ(counter.TotalTimeForRestLife, kPeriod);
}

// One stored state, a time away and what the first frame must make of them. The stored timer is
// the seconds left until the next life; 0 means the clock was stopped.
struct AwayCase {
    const char* what;
    int lifes;
    float storedTimer;
    int64_t awaySeconds;
    int expectLifes;
    float expectTimer;
    const char* expectText;
};

class TimeAway : public ProfileTest, public ::testing::WithParamInterface<AwayCase> {};

TEST_P(TimeAway, TheFirstFrameOnTheMapAppliesTheTimeAway) {
    const AwayCase& c = GetParam();
    // The state has to be in the store before the profile is created, because the profile reads it
    // then.
    storeReturningPlayer(c.lifes, c.storedTimer, c.awaySeconds);
    makeProfile();
    auto& counter = makeCounter();
    frames(1);
    EXPECT_EQ(InitScript::Lifes, c.expectLifes);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, c.expectTimer);
    EXPECT_EQ(counter.text, c.expectText);
    EXPECT_EQ(store_->getInt(wb::keys::Lifes), c.expectLifes) << "a life given back is stored at once";
}

// With one life missing, 961 s away fills the cap and clears the timer, while exactly 960 s only
// runs the timer out: one life is added and a new period starts. That second path gives one life
// at most, so 1920 s with three lives missing turns 2 into 3. In the row with 299 s away, 300 -
// 299 leaves 1 s, which already counts as done.
INSTANTIATE_TEST_SUITE_P(
    Refill, TimeAway,
    ::testing::Values(
        AwayCase{"running timer, part of one period away", 4, 960.f, 500, 4, 460.f, "07:40"},
        AwayCase{"one second more than the missing life needs", 4, 960.f, 961, 5, 0.f, "   Full"},
        AwayCase{"exactly the missing life's period", 4, 960.f, 960, 5, 960.f, "   Full"},
        AwayCase{"less than all missing lives: one life at most", 2, 960.f, 1920, 3, 960.f, "16:00"},
        AwayCase{"timer stopped: the period starts, nothing given", 2, 0.f, 1920, 2, 960.f, "16:00"},
        AwayCase{"long enough for every missing life", 3, 100.f, 5000, 5, 0.f, "   Full"},
        AwayCase{"one second or less left counts as done", 0, 300.f, 299, 1, 960.f, "16:00"},
        AwayCase{"no time away", 4, 700.f, 0, 4, 700.f, "11:40"},
        AwayCase{"a stored timer above the period is cut to it", 4, 99999.f, 60, 4, 900.f, "15:00"}),
    [](const ::testing::TestParamInfo<AwayCase>& p) { return "case" + std::to_string(p.index); });

struct ExitTextCase {
    const char* what;
    const char* dateOfExit;
};

// A fixture separate from TimeAway, because these cases replace the stored text itself, which a
// number of seconds away could not express.
class UnusableExitTime : public ProfileTest, public ::testing::WithParamInterface<ExitTextCase> {};

// A fresh install, a damaged text and a moment in the future (the clock was set back) all count as
// "no time away": no lives, no crash, and counting goes on from the current clock.
TEST_P(UnusableExitTime, CountsAsNoTimeAwayAndRestartsCountingFromNow) {
    storeReturningPlayer(2, 500.f, 0);
    // Only the exit text is replaced; the lives and the 500 s timer stay valid, so 08:20 shows
    // that the bad text took nothing off.
    store_->setString(wb::keys::DateOfExit, GetParam().dateOfExit);
    store_->save();
    wb::LogCapture log;
    makeProfile();
    auto& counter = makeCounter();
    frames(1);
    EXPECT_EQ(InitScript::Lifes, 2);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 500.f);
    EXPECT_EQ(counter.text, "08:20");
    // The unusable text has given way to the current moment, and the next count starts from there.
    EXPECT_EQ(InitScript::DateOfExit, wb::formatExitTime(now_));

    now_ += 100;  // real time goes on from here
    frames(1);
    // 500 - 100 = 400: only the seconds since the first frame are taken off.
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 400.f);
    EXPECT_EQ(InitScript::Lifes, 2);
}

INSTANTIATE_TEST_SUITE_P(Refill, UnusableExitTime,
                         ::testing::Values(ExitTextCase{"empty", ""}, ExitTextCase{"zero", "0"},
                                           ExitTextCase{"future", "1700086400"},  // a day after now
                                           ExitTextCase{"text", "Tuesday 5 pm"},
                                           ExitTextCase{"negative", "-1000"},
                                           ExitTextCase{"overlong", "99999999999999999999999"}),
                         [](const ::testing::TestParamInfo<ExitTextCase>& p) {
                             // The text becomes part of the test name, where gtest accepts only
                             // letters, digits and underscores, so each one must be a single word
                             // and unique.
                             return std::string(p.param.what);
                         });

TEST_F(ProfileTest, DamagedExitTimeIsReported) {
    storeReturningPlayer(2, 500.f, 0);
    store_->setString(wb::keys::DateOfExit, "garbage");
    wb::LogCapture log;
    makeProfile();
    makeCounter();
    frames(1);
    EXPECT_TRUE(log.contains("garbage")) << log.text();
}

TEST_F(ProfileTest, RefillRunsOnTheWallClockNotOnGameTime) {
    storeReturningPlayer(3, 960.f, 0);
    makeProfile();
    auto& counter = makeCounter();
    frames(1);
    ASSERT_TRUE(counter.startTimer);

    frames(600);  // ten seconds of frames while the wall clock stands still
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 960.f);

    now_ += 500;
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 460.f);
    EXPECT_EQ(counter.text, "07:40");

    // 460 - 459 leaves 1 s, and a remainder of one second or less counts as finished.
    now_ += 459;  // one second left: the life comes back and a new period starts
    frames(1);
    EXPECT_EQ(InitScript::Lifes, 4);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 960.f);

    // Again 1 s is left of the new period. This life reaches the cap, so the label stops showing a
    // time.
    now_ += 959;
    frames(1);
    EXPECT_EQ(InitScript::Lifes, 5);
    EXPECT_EQ(counter.text, "   Full");
}

TEST_F(ProfileTest, ClockSetBackWhilePlayingGivesNothingAndCountsOnFromTheNewTime) {
    storeReturningPlayer(3, 960.f, 0);
    makeProfile();
    makeCounter();
    frames(1);
    // A step back of one day counts as no time passed, but the starting point must move back with
    // the clock. If it stayed at the old moment, the 60 s that follow would still lie before it
    // and the timer would not move.
    now_ -= 86400;
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 960.f);
    EXPECT_EQ(InitScript::Lifes, 3);
    now_ += 60;
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 900.f);
}

TEST_F(ProfileTest, SwitchingTheCounterOffAndOnDoesNotCountTheSameTimeTwice) {
    storeReturningPlayer(3, 960.f, 300);
    makeProfile();
    auto& counter = makeCounter();
    frames(1);
    // 960 - 300 s away = 660, and the 60 s played after that bring it to 600.
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 660.f);
    now_ += 60;
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 600.f);

    // The clock stands still here, so a value below 600 afterwards would mean that time already
    // taken off was applied again when the counter was switched on.
    counter.object().setActive(false);
    counter.object().setActive(true);
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 600.f);
    EXPECT_EQ(InitScript::Lifes, 3);
}

TEST_F(ProfileTest, PauseAndResumeApplyTheTimeSpentWithTheGameInTheBackground) {
    storeReturningPlayer(3, 960.f, 0);
    makeProfile();
    makeCounter();
    frames(1);
    now_ += 100;
    frames(1);
    engine_->pause(true);
    // Pausing stores both halves of the calculation, the moment and the seconds left (960 - 100 =
    // 860), as the game may never be resumed.
    EXPECT_EQ(store_->getString(wb::keys::DateOfExit), wb::formatExitTime(now_));
    EXPECT_FLOAT_EQ(store_->getFloat(wb::keys::RestLifeTimer), 860.f);

    now_ += 500;
    engine_->pause(false);
    frames(1);
    // 860 - 500 = 360, which is too little time for a life.
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 360.f);
    EXPECT_EQ(InitScript::Lifes, 3);

    engine_->pause(true);
    // 1921 s is one more than two full periods, so both lives come back and the timer is cleared
    // instead of restarted.
    now_ += 2 * 960 + 1;  // more than both missing lives need
    engine_->pause(false);
    frames(1);
    EXPECT_EQ(InitScript::Lifes, 5);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 0.f);
}

// Time inside a level counts when the player comes back to the map: the map scene writes the moment it
// ended; the game scene leaves it alone.
TEST_F(ProfileTest, TimeSpentInALevelCountsTowardTheRefill) {
    // The refill clock runs in both scenes; every scene change stores the moment it happened.
    engine_->registerScene("map", [this](wb::Engine&) {
        makeProfile();
        makeCounter();
    });
    engine_->registerScene("game", [this](wb::Engine&) {
        makeProfile();
        makeCounter();
    });
    // The scenes create the profile while they load, so the player's state has to be stored before
    // the first load.
    storeReturningPlayer(4, 960.f, 0);
    engine_->loadSceneNow("map");
    frames(1);
    now_ += 30;
    frames(1);
    ASSERT_FLOAT_EQ(InitScript::RestLifeTimer, 930.f);

    engine_->loadSceneNow("game");
    EXPECT_EQ(store_->getString(wb::keys::DateOfExit), wb::formatExitTime(kStartTime + 30));
    frames(1);
    // Losing a life while the timer runs does not restart the period: 930 - 400 = 530.
    InitScript::Instance->SpendLife(1);  // the level is lost
    now_ += 400;
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 530.f) << "counted while playing";
    engine_->loadSceneNow("map");
    // Leaving the level stores the moment as well, 30 + 400 s after the start. With the earlier
    // moment still in place, the map would take the 400 s off a second time and show 130.
    EXPECT_EQ(store_->getString(wb::keys::DateOfExit), wb::formatExitTime(kStartTime + 430));
    frames(1);
    EXPECT_EQ(InitScript::Lifes, 3);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 530.f) << "and not counted twice";
}

TEST_F(ProfileTest, TheTimerSurvivesARestart) {
    storeReturningPlayer(3, 960.f, 0);
    makeProfile();
    makeCounter();
    frames(1);
    now_ += 200;
    frames(1);
    // The run must end before the clock moves on, so that the next 100 s count as time away: 960 -
    // 200 - 100 = 660.
    restart();  // ends the run: the timer, lives and the moment of leaving are stored
    now_ += 100;
    makeProfile();
    makeCounter();
    frames(1);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 660.f);
    EXPECT_EQ(InitScript::Lifes, 3);
}

TEST_F(ProfileTest, LivesStayWithinZeroAndTheCap) {
    storeReturningPlayer(5, 0.f, 0);
    auto& p = makeProfile();
    p.AddLife(1);
    EXPECT_EQ(InitScript::Lifes, 5);
    p.SpendLife(1);
    EXPECT_EQ(InitScript::Lifes, 4);
    EXPECT_EQ(store_->getInt(wb::keys::Lifes), 4);
    p.AddLife(3);
    EXPECT_EQ(InitScript::Lifes, 5);
    // Adding the largest int to 5 would overflow, so the cap has to hold without the plain sum
    // being formed.
    p.AddLife(std::numeric_limits<int>::max());
    EXPECT_EQ(InitScript::Lifes, 5);

    p.SpendLife(7);
    EXPECT_EQ(InitScript::Lifes, 0) << "spending more lives than held leaves 0, not a debt";
    p.SpendLife(1);
    EXPECT_EQ(InitScript::Lifes, 0);
    // With 0 lives held, a negative spend would hand out two lives if it were simply subtracted.
    p.AddLife(-2);
    p.SpendLife(-2);
    EXPECT_EQ(InitScript::Lifes, 0) << "negative counts change nothing";

    p.RestoreLifes();
    EXPECT_EQ(InitScript::Lifes, 5);
    EXPECT_EQ(store_->getInt(wb::keys::Lifes), 5);

    InitScript::Lifes = 9;  // e.g. a cap lowered by new settings
    // Reading the lives also repairs them: the 9 is cut to the cap of 5 and the corrected value is
    // stored.
    EXPECT_EQ(p.GetLife(), 5);
    EXPECT_EQ(store_->getInt(wb::keys::Lifes), 5);
}

TEST_F(ProfileTest, DamagedStoredLivesAndTimerAreReadIntoRange) {
    storeReturningPlayer(-4, -20.f, 0);
    wb::LogCapture log;
    makeProfile();
    EXPECT_EQ(InitScript::Lifes, 0);
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 0.f);
    // Ending the run stores its own lives and timer, so the next damaged values can only be
    // written after it.
    restart();
    storeReturningPlayer(40, std::numeric_limits<float>::infinity(), 0);
    makeProfile();
    EXPECT_EQ(InitScript::Lifes, 5);
    // An infinite timer is read as 0, a stopped clock; cutting it to the period would have given
    // 960.
    EXPECT_FLOAT_EQ(InitScript::RestLifeTimer, 0.f);
}

TEST_F(ProfileTest, BuyingARefillWithGems) {
    storeReturningPlayer(1, 300.f, 0, 12);
    std::vector<std::string> sounds;
    int shopOpened = 0;
    InitScript::services.playSound = [&](std::string_view s) { sounds.emplace_back(s); };
    InitScript::services.showCurrencyShop = [&] { ++shopOpened; };
    auto& p = makeProfile();

    // One gem short: the purchase is refused, the shop opens once, and neither gems nor lives
    // change.
    EXPECT_FALSE(p.BuyLifeRefill(13));
    EXPECT_EQ(shopOpened, 1);
    EXPECT_EQ(InitScript::Gems, 12);
    EXPECT_EQ(InitScript::Lifes, 1);

    // A price equal to the gems held is enough, and the balance goes down to exactly 0.
    EXPECT_TRUE(p.BuyLifeRefill(12));
    EXPECT_EQ(InitScript::Gems, 0);
    EXPECT_EQ(InitScript::Lifes, 5);
    EXPECT_EQ(store_->getInt(wb::keys::Gems), 0);
    EXPECT_EQ(store_->getInt(wb::keys::Lifes), 5);
    // Both attempts click, but only the successful one plays the coins.
    EXPECT_EQ(sounds, (std::vector<std::string>{"click", "click", "coins"}));
}

}  // namespace
