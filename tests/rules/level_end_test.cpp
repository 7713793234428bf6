// The level-end rule: its order on a table of situations, and in the running scene a full goal without a
// star, and the last shot that completes the goal.
#include "game/rules/level_end.h"

#include "rules/level_support.h"

namespace wbtest {
namespace {

using wb::GameState;
using wb::LevelEndVerdict;

TEST(LevelEndRule, DecidesInOrder) {
    struct Case {
        const char* what;
        wb::LevelEndInputs in;
        LevelEndVerdict expected;
    };
    const Case cases[] = {
        {"complete while playing", {GameState::Playing, true, false, 3.f, false}, LevelEndVerdict::Win},
        {"complete mid-shot, moves gone",
         {GameState::BlockedGame, true, true, 0.f, true},
         LevelEndVerdict::Win},
        {"complete beats out of moves", {GameState::Playing, true, false, 0.f, false}, LevelEndVerdict::Win},
        {"complete while the offer is open",
         {GameState::PreFailed, true, false, 0.f, false},
         LevelEndVerdict::None},
        {"complete in the pre-play banner",
         {GameState::PrePlayBanner, true, false, 5.f, false},
         LevelEndVerdict::None},
        {"no moves, settled", {GameState::Playing, false, false, 0.f, false}, LevelEndVerdict::OutOfMoves},
        {"no moves, shot in flight", {GameState::Playing, false, false, 0.f, true}, LevelEndVerdict::None},
        {"no moves, still resolving", {GameState::Playing, false, true, 0.f, false}, LevelEndVerdict::None},
        {"no moves, shot under way",
         {GameState::BlockedGame, false, false, 0.f, false},
         LevelEndVerdict::None},
        {"no moves, already out of moves",
         {GameState::OutOfMoves, false, false, 0.f, false},
         LevelEndVerdict::None},
        {"one move left", {GameState::Playing, false, false, 1.f, false}, LevelEndVerdict::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wb::levelEndRule(c.in), c.expected) << c.what;
    }
}

class LevelEndScene : public LevelTest {};

TEST_F(LevelEndScene, AFullGoalWithoutAStarDoesNotWinAndIsLostWithoutMoves) {
    open(1);
    wb::LevelData::AddTargetCount(wb::LevelData::GetTotalTargetCount());
    ASSERT_LT(wb::mainscript::score, wb::LevelData::star1);
    runSeconds(0.5);
    EXPECT_EQ(state(), GameState::Playing) << "the goal is full but no star yet: play goes on";
    EXPECT_FALSE(wb::LevelData::CheckTargetComplete());

    wb::LevelData::LimitAmount(0.f);
    runSeconds(0.1);
    EXPECT_EQ(state(), GameState::OutOfMoves);
}

TEST_F(LevelEndScene, AFullGoalWinsAsSoonAsTheFirstStarComes) {
    open(1);
    wb::LevelData::AddTargetCount(wb::LevelData::GetTotalTargetCount());
    runSeconds(0.2);
    ASSERT_EQ(state(), GameState::Playing);
    wb::mainscript::score = wb::LevelData::star1;
    engine.frame(kFrame);
    EXPECT_EQ(m->stars, 1);
    // The controller runs the level-end rule before it counts the stars: the win comes one frame later.
    engine.frame(kFrame);
    EXPECT_EQ(state(), GameState::WinProccess);
}

TEST_F(LevelEndScene, TheLastShotThatCompletesTheGoalWinsInsteadOfRunningOutOfMoves) {
    open(1);
    // The last move is in flight: no moves left, the shot not landed yet.
    wb::GameEvent::changeStatus(GameState::BlockedGame);
    wb::LevelData::LimitAmount(0.f);
    m->newBall = fieldBubbles().front();
    runSeconds(0.5);
    EXPECT_EQ(state(), GameState::BlockedGame) << "no out-of-moves while the last shot is under way";

    completeGoal();  // it lands, frees the last creature and reaches the first star
    frames(2);
    EXPECT_EQ(state(), GameState::WinProccess);
    // The shot's resolution ending later does not take the level back to play.
    m->newBall.reset();
    runSeconds(0.5);
    EXPECT_NE(state(), GameState::Playing);
    EXPECT_NE(state(), GameState::OutOfMoves);
}

TEST_F(LevelEndScene, TopAndRoundLevelsAreWonByTheSameRule) {
    for (int level : {2, 4}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        wb::mainscript::score = 0;
        open(level);
        EXPECT_EQ(wb::LevelData::GetTargetCount(), 0);
        completeGoal();
        frames(2);
        EXPECT_EQ(state(), GameState::WinProccess);
    }
}

}  // namespace
}  // namespace wbtest
