// The win sequence in the running scene: the moves left fired as bonus bubbles scoring 3, 6, 9, 12 ...
// times their points, the stored result, and the way to the win menu.
#include <algorithm>

#include "engine/settings_store.h"
#include "game/bubbles/object_pool.h"
#include "game/progress/profile_keys.h"
#include "game/rules/level_end.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

using wb::GameState;

class WinTest : public LevelTest {};

TEST_F(WinTest, MovesLeftAreFiredAsBonusBubblesScoringThreeSixNineTwelveTimesTheirPoints) {
    open(1);
    int shown = -1, shownScore = -1, shownBest = -1;
    wb::levelRulesHooks().showWinResult = [&](int stars, int score, int best) {
        shown = stars;
        shownScore = score;
        shownBest = best;
    };
    // Every destroyed bubble's points are recorded as a label (no pooled labels in this scene).
    m->showPopupScores = true;
    engine.destroy(*engine.find("ObjectPool"));
    engine.frame(kFrame);
    wb::clearPresentationRecords();

    wb::LevelData::LimitAmount(4.f);
    completeGoal();
    ASSERT_TRUE(runUntil([] { return state() == GameState::WinMenu; }, 30.0)) << stateName();

    const int points = wb::ItemCatalogue::items()[1].score;
    ASSERT_GT(points, 0);
    std::vector<int> multiples;
    for (const wb::ScorePopupRecord& r : wb::recordedScorePopups()) {
        if (r.score > points) multiples.push_back(r.score / points);
    }
    std::sort(multiples.begin(), multiples.end());
    // 4 bonus bubbles for the moves, then the launcher's loose bubble(s) in the same running order.
    ASSERT_GE(multiples.size(), 5u);
    for (std::size_t k = 0; k < multiples.size(); ++k) {
        EXPECT_EQ(multiples[k], 3 * static_cast<int>(k + 1)) << "bonus bubble " << k + 1;
    }
    EXPECT_EQ(wb::LevelData::LimitAmount(), 0.f);
    EXPECT_TRUE(engine.findWithTag("Ball").empty());

    // The result is stored and handed to the win menu.
    const int score = wb::mainscript::score;
    EXPECT_EQ(store_->getInt(wb::keys::Won, 0), 1);
    EXPECT_EQ(store_->getInt(wb::keys::score(1), 0), score);
    EXPECT_EQ(store_->getInt(wb::keys::starsCount(1), 0), m->stars);
    EXPECT_GE(m->stars, 1);
    EXPECT_EQ(shown, m->stars);
    EXPECT_EQ(shownScore, score);
    EXPECT_EQ(shownBest, score);
}

TEST_F(WinTest, TheSequenceRunsOnceAndGivesBackOneLife) {
    open(1);
    const int lives = wb::InitScript::Lifes;
    wb::InitScript::Instance->SpendLife(1);
    int menus = 0;
    wb::levelRulesHooks().showWinResult = [&](int, int, int) { ++menus; };
    wb::LevelData::LimitAmount(1.f);
    completeGoal();
    frames(2);
    ASSERT_EQ(state(), GameState::WinProccess);
    wb::GameEvent::changeStatus(GameState::Playing);
    wb::GameEvent::changeStatus(GameState::WinProccess);  // set twice: still one sequence
    ASSERT_TRUE(runUntil([] { return state() == GameState::WinMenu; }, 30.0)) << stateName();
    runSeconds(1.0);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(wb::InitScript::Lifes, lives);
}

}  // namespace
}  // namespace wbtest
