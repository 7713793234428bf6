// The lose sequence in the running scene: the out-of-moves banner, the offer of extra moves within the
// remote quota, the ways out of the offer, and game over with a life spent.
#include "engine/settings_store.h"
#include "game/progress/profile_keys.h"
#include "game/rules/level_end.h"
#include "rules/level_support.h"

namespace wbtest {
namespace {

using wb::GameState;
using wb::RemoteConfigConstants::numberOfTimesOutOfMovesPerLevelKey;
using wb::RemoteConfigConstants::rewardMovesKey;

// Plays the running level scene from its last move to either the offer or game over and checks
// what the sequence leaves behind. The fixture puts its own settings object behind the settings
// service and turns the two menu hooks into counters, so a test reads how often the offer and the
// failed menu were asked for. The banner has to be looked up by openWithBanner before
// runOutOfMoves, which dereferences it. Tests that need a certain quota override it before the
// level opens.
class LoseTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        settings_.FailedCost = 12;
        settings_.ExtraFailedMoves = 5;
        wb::InitScript::services.gameSettings = [this]() -> const wb::GameSettings& { return settings_; };
        wb::levelRulesHooks().showOfferBanner = [this] { ++offers; };
        wb::levelRulesHooks().showFailedMenu = [this] { ++failedMenus; };
    }
    void openWithBanner(int level) {
        open(level);
        banner = engine.find("Canvas")->findChild("OutOfMoves");  // the level's own banner
        ASSERT_NE(banner, nullptr);
    }
    // Uses the last move up and runs until the sequence has decided.
    void runOutOfMoves() {
        // Zeroing the limit stands in for firing the last shot; the running scene notices it by
        // itself and leaves Playing.
        wb::LevelData::LimitAmount(0.f);
        ASSERT_TRUE(runUntil([] { return state() == GameState::OutOfMoves; }, 1.0)) << stateName();
        engine.frame(kFrame);
        EXPECT_TRUE(banner->activeSelf()) << "the out-of-moves banner shows";
        // Either outcome ends the wait, so the helper serves tests with and without an offer; the
        // caller checks which state was reached.
        ASSERT_TRUE(
            runUntil([] { return state() == GameState::PreFailed || state() == GameState::GameOver; }, 3.0))
            << stateName();
        EXPECT_FALSE(banner->activeSelf());
        frames(2);
    }
    // Read from the player store with 0 as default, so a count never written and a count put back
    // to 0 look the same.
    int shownCount() const { return store_->getInt(wb::keys::OutOfMovesShownCount, 0); }

    wb::GameSettings settings_;
    wb::Object* banner = nullptr;
    int offers = 0;
    int failedMenus = 0;
};

TEST_F(LoseTest, TheOfferOpensWithinTheQuotaThenTheLevelIsLostWithALifeSpent) {
    wb::RemoteSettings::Instance().setOverride(numberOfTimesOutOfMovesPerLevelKey, int64_t{1});
    openWithBanner(1);
    // Taken after the level has opened, so the later difference of one comes from losing alone.
    const int lives = wb::InitScript::Lifes;
    ASSERT_GT(lives, 0);

    runOutOfMoves();
    EXPECT_EQ(state(), GameState::PreFailed);
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(shownCount(), 1);

    // The limit stood at 0, so after the extra moves it equals videoMoves() exactly.
    wb::addVideoMoves();
    ASSERT_TRUE(runUntil([] { return state() == GameState::Playing; }, 2.0)) << stateName();
    EXPECT_EQ(wb::LevelData::LimitAmount(), static_cast<float>(wb::videoMoves()));

    runOutOfMoves();  // the quota of one is used: no second offer
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(offers, 1);
    // The count was 1 after the offer; game over puts it back to 0.
    EXPECT_EQ(shownCount(), 0);
    EXPECT_EQ(failedMenus, 1);
    EXPECT_EQ(wb::InitScript::Lifes, lives - 1);
}

TEST_F(LoseTest, AQuotaOfZeroGoesStraightToGameOver) {
    wb::RemoteSettings::Instance().setOverride(numberOfTimesOutOfMovesPerLevelKey, int64_t{0});
    openWithBanner(1);
    runOutOfMoves();
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(failedMenus, 1);
}

TEST_F(LoseTest, MovesAddedDuringTheBannerCancelTheOffer) {
    openWithBanner(1);
    wb::LevelData::LimitAmount(0.f);
    ASSERT_TRUE(runUntil([] { return state() == GameState::OutOfMoves; }, 1.0));
    // Three moves arrive before the sequence has decided. It then opens no offer and leaves the
    // state where it was.
    wb::LevelData::LimitAmount(3.f);
    runSeconds(2.5);
    EXPECT_EQ(state(), GameState::OutOfMoves);
    EXPECT_EQ(offers, 0);
}

TEST_F(LoseTest, PlayingOnForGemsNeedsTheFullPrice) {
    openWithBanner(1);
    struct Case {
        int gems;
        bool bought;
        int gemsAfter;
    };
    // With a price of 12, 12 gems pay down to 0 and 30 leave 18, while 11 are one short and stay
    // untouched.
    for (const Case c : {Case{12, true, 0}, Case{30, true, 18}, Case{11, false, 11}}) {
        SCOPED_TRACE(testing::Message() << c.gems << " gems");
        wb::InitScript::Gems = c.gems;
        wb::LevelData::LimitAmount(0.f);
        EXPECT_EQ(wb::playOnForGems(), c.bought);
        EXPECT_EQ(wb::InitScript::Gems, c.gemsAfter);
        EXPECT_EQ(wb::LevelData::LimitAmount(), c.bought ? 5.f : 0.f);
        // A refusal still reads Playing because no frame has run since the limit was zeroed.
        EXPECT_EQ(state(), c.bought ? GameState::WaitAfterClose : GameState::Playing);
        // Lets WaitAfterClose run out, so the next case starts from Playing again.
        runSeconds(1.1);
    }
}

TEST_F(LoseTest, AVideoAddsTheRemoteMovesUpToTwentyFiveElseFive) {
    // 25 is the largest value taken as it is; 26, 0 and -2 all fall back to 5.
    for (const auto& [remote, moves] : {std::pair{int64_t{3}, 3}, {int64_t{25}, 25}, {int64_t{26}, 5}, {int64_t{0}, 5}, {int64_t{-2}, 5}}) {
        wb::RemoteSettings::Instance().setOverride(rewardMovesKey, remote);
        EXPECT_EQ(wb::videoMoves(), moves) << remote;
    }
}

TEST_F(LoseTest, ClosingTheOfferLosesTheLevel) {
    openWithBanner(1);
    runOutOfMoves();
    ASSERT_EQ(state(), GameState::PreFailed);
    // Read with the offer already open, so the life lost is the one declineOffer() takes, in the
    // same call and without a frame.
    const int lives = wb::InitScript::Lifes;
    wb::declineOffer();
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(wb::InitScript::Lifes, lives - 1);
}

}  // namespace
}  // namespace wbtest
