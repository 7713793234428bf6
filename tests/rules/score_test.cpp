// Score rules: stars from the thresholds, the score bar's fill and markers, best results that only
// improve (through the profile and straight in the store), the level to play next.
#include "game/rules/score.h"

#include "engine/settings_store.h"
#include "game/progress/profile_keys.h"
#include "game/rules/level_end.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

// Checks the score arithmetic first, with plain function calls that need no engine, and then the
// results kept in the player store, inside a running level. The stored part relies on star counts
// per level: a level with at least one star counts as won, and that decides which level is played
// next.
TEST(Stars, ComeFromTheThresholdsAndNeverGoDown) {
    struct Case {
        int score, before, expected;
    };
    // Thresholds 100 / 200 / 300.
    for (const Case c : {Case{99, 0, 0}, Case{100, 0, 1}, Case{199, 0, 1}, Case{200, 1, 2}, Case{1000, 0, 3},
                         Case{0, 2, 2}, Case{250, 3, 3}}) {
        // The stars already held are a floor: a score of 250 earns two but three are kept, and 0
        // keeps two. A threshold counts once it is reached, so 100 gives the first star and 199
        // does not give the second.
        EXPECT_EQ(wb::starsForScore(c.score, c.before, 100, 200, 300), c.expected)
            << c.score << " " << c.before;
    }
}

TEST(ScoreBar, FillsToTheThirdStarWithMarkersAtTheOtherTwo) {
    EXPECT_FLOAT_EQ(wb::progressFraction(0, 150, 1150), 0.f);
    // The arguments are the score, the first star and the third: 575 / 1150 is half the bar.
    EXPECT_NEAR(wb::progressFraction(575, 150, 1150), 0.5f, 1e-5f);
    EXPECT_NEAR(wb::progressFraction(1150, 150, 1150), 1.f, 1e-5f);
    EXPECT_EQ(wb::progressFraction(100, 0, 1150), 0.f)
        << "no first star: no fill rather than a division by 0";
    // 150 * 100 / 1150 is 13.04, cut to 13; a third star at 0 gives 0 instead of a division.
    EXPECT_EQ(wb::markerPercent(150, 1150), 13) << "toward zero";
    EXPECT_EQ(wb::markerPercent(500, 1150), 43);
    EXPECT_EQ(wb::markerPercent(500, 0), 0);
    EXPECT_FLOAT_EQ(wb::markerX(400.f, 50), 0.f);
    // Positions count from the middle of the bar: 13 % of 400 is 52, less half the width, 200,
    // gives -148.
    EXPECT_FLOAT_EQ(wb::markerX(400.f, 13), -148.f);
}

class BestResults : public LevelTest {};

TEST_F(BestResults, OnlyImprove) {
    for (bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "through the profile" : "straight in the store");
        // Each pass has its own level, so bests stored by the first cannot hide improvements in
        // the second.
        const int level = withProfile ? 8 : 7;
        wb::Object* profile = nullptr;
        if (withProfile) profile = &engine.createObject("Profile");
        if (profile) profile->addComponent<wb::InitScript>();
        struct Case {
            int stars, score;
            bool starsImproved, scoreImproved;
            int bestStars, bestScore;
        };
        // Stars and score improve separately: 3/450 raises the stars and keeps 500, 3/900 raises
        // only the score. Seven stars are held to three and so improve nothing.
        for (const Case c : {Case{2, 500, true, true, 2, 500}, Case{1, 400, false, false, 2, 500},
                             Case{3, 450, true, false, 3, 500}, Case{3, 900, false, true, 3, 900},
                             Case{7, 900, false, false, 3, 900}}) {
            const wb::BestResultUpdate u = wb::storeBestResults(engine, level, c.stars, c.score);
            EXPECT_EQ(u.stars, c.starsImproved) << c.stars << "/" << c.score;
            EXPECT_EQ(u.score, c.scoreImproved) << c.stars << "/" << c.score;
            EXPECT_EQ(wb::bestStars(engine, level), c.bestStars);
            EXPECT_EQ(wb::bestScore(engine, level), c.bestScore);
            EXPECT_EQ(store_->getInt(wb::keys::Won, 0), 1);
        }
        if (profile) engine.destroy(*profile);
        frames(1);
    }
}

TEST_F(BestResults, TheNextLevelToPlayIsTheFirstNotWon) {
    EXPECT_EQ(wb::nextLevelToPlay(engine), 1);
    store_->setInt(wb::keys::starsCount(1), 1);
    store_->setInt(wb::keys::starsCount(2), 3);
    // Level 4 is won but 3 is not, so the gap decides and the answer is 3, not 5.
    store_->setInt(wb::keys::starsCount(4), 2);
    EXPECT_EQ(wb::nextLevelToPlay(engine), 3);
    int last = 0;  // the shipped levels
    while (engine.resources().readText(wb::LevelData::levelPath(last + 1))) ++last;
    // Levels up to 4 have been given stars above, so the last level must lie beyond them to be
    // still unwon.
    ASSERT_GT(last, 4);
    for (int level = 1; level < last; ++level) store_->setInt(wb::keys::starsCount(level), 1);
    EXPECT_EQ(wb::nextLevelToPlay(engine), last) << "all but the last won";
    store_->setInt(wb::keys::starsCount(last), 1);
    EXPECT_EQ(wb::nextLevelToPlay(engine), last) << "all won: the last level";
}

TEST_F(BestResults, TheEndScreensOpenTheNextLevelOrTheSameAgain) {
    open(3);
    wb::goToNextLevel();
    frames(1);
    EXPECT_EQ(store_->getInt(wb::keys::OpenLevel, 0), 4);
    ASSERT_NE(wb::mainscript::Instance(), nullptr);
    EXPECT_EQ(wb::mainscript::Instance()->currentLevel, 4);
    // Retrying loads the scene again but leaves the stored level at 4.
    wb::retryLevel();
    frames(1);
    EXPECT_EQ(store_->getInt(wb::keys::OpenLevel, 0), 4);
}

}  // namespace
}  // namespace wbtest
