// Rewarded videos: every way a video can end, and that a reward is paid once and only once.
#include <gtest/gtest.h>

#include "ads/ads_support.h"
#include "engine/log.h"

namespace {

using wb::AdFormat;
using wb::RewardedAdsType;

class RewardsTest : public wbtest::AdsTest {};

TEST_F(RewardsTest, EveryWayAVideoEnds) {
    enum class End { watched, closedEarly, failedToLoad, watchedThenRestarted };
    struct Case {
        const char* what;
        End end;
        int gemsAfter;
    };
    // Each case starts from 20 stored gems, so 30 means paid exactly once and 40 would mean paid
    // twice.
    const Case cases[] = {
        {"watched to the end pays 10 gems", End::watched, 30},
        {"closed early pays nothing", End::closedEarly, 20},
        {"a video that failed to load is never offered", End::failedToLoad, 20},
        {"a restart after the grant neither repeats nor loses it", End::watchedThenRestarted, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();  // the profile writes its fields back when it ends
        store->setInt(wb::keys::Gems, 20);
        store->save();
        startGame();
        // Has to come after startGame, which creates a new HouseAds, and before the half second
        // below, in which the 0.25 s load would finish.
        if (c.end == End::failedToLoad) ads->failNextLoads(AdFormat::RewardedVideo, 1);
        seconds(0.5f);
        wb::RewardedVideo& video = offer(RewardedAdsType::GetGems);
        if (c.end == End::failedToLoad) {
            EXPECT_FALSE(video.object().activeSelf()) << "no video: the offer hides itself";
            EXPECT_EQ(storedGems(), c.gemsAfter);
            continue;
        }
        ASSERT_TRUE(video.object().activeSelf());
        video.ShowRewardedAds();
        ASSERT_TRUE(ads->showing());
        if (c.end == End::closedEarly) {
            seconds(2.f);
            ads->close();
        } else {
            // The extra 0.1 s lets the video run out, since time advances in frames of 1/60 s.
            seconds(ads->videoSeconds + 0.1f);
        }
        EXPECT_FALSE(ads->showing());
        EXPECT_EQ(storedGems(), c.gemsAfter);
        if (c.end == End::watchedThenRestarted) {
            // The game is killed right after the grant: whatever the store held on disk is what counts.
            engine.reset();
            // Dropping the store and opening it again from the same directory makes the next check
            // read what was saved, not values still in memory.
            store.reset();
            openStore();
            EXPECT_EQ(storedGems(), c.gemsAfter) << "the grant was on disk";
            startGame();
            seconds(1.f);
            offer(RewardedAdsType::GetGems);
            frames(5);
            EXPECT_EQ(storedGems(), c.gemsAfter) << "nothing pays again after the restart";
        }
    }
}

// Two offers listen while one video runs. Only the pressed one may pay, it must do so even with
// its popup inactive, and afterwards both are back at None so that nothing is left to pay.
TEST_F(RewardsTest, OnlyThePressedOfferPaysAndAClosedPopupStillPays) {
    seconds(0.5f);
    wb::RewardedVideo& gems = offer(RewardedAdsType::GetGems);
    wb::RewardedVideo& lifes = offer(RewardedAdsType::GetLifes, "MenuLifeShop");
    wb::LogCapture log;
    lifes.ShowRewardedAds();
    // The lives popup is closed behind the running video (Escape, say).
    engine->find("Canvas")->findChild("MenuLifeShop")->setActive(false);
    seconds(ads->videoSeconds + 0.1f);
    EXPECT_EQ(store->getInt(wb::keys::Lifes, -1), 3) << "one life, though its popup closed meanwhile";
    EXPECT_EQ(storedGems(), 20) << "the gems offer was not pressed";
    // Has to match the logged message letter by letter, spelling included.
    EXPECT_TRUE(log.contains("Unkwon reward type"));
    ASSERT_EQ(rewardIcons.size(), 1u);
    // The pair is icon index and amount, as the showRewardIcon hook of the fixture records them;
    // the second 1 is the one life.
    EXPECT_EQ(rewardIcons[0], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(gems.rewardedAdsType(), RewardedAdsType::None);
    EXPECT_EQ(lifes.rewardedAdsType(), RewardedAdsType::None);

    // Reopening the popup pays nothing more.
    engine->find("Canvas")->findChild("MenuLifeShop")->setActive(true);
    // Gives the reopened offer a second of frames in which a repeated payment would show.
    seconds(1.f);
    EXPECT_EQ(store->getInt(wb::keys::Lifes, -1), 3);
}

TEST_F(RewardsTest, ExtraMovesUseTheCappedRemoteValue) {
    // One above the cap of 25, so the built-in 5 moves are granted instead of 26.
    wb::RemoteSettings::Instance().setOverride(wb::RemoteConfigConstants::rewardMovesKey, int64_t{26});
    seconds(0.5f);
    wb::RewardedVideo& moves = offer(RewardedAdsType::GetMoves, "PreFailedBanner");
    moves.ShowRewardedAds();
    seconds(ads->videoSeconds + 0.1f);
    EXPECT_EQ(movesGranted, 5);
}

TEST_F(RewardsTest, TheMapOfferFollowsItsRemoteSwitch) {
    // Lets a video load first, so that a missing video cannot be the reason the offer hides.
    seconds(0.5f);
    wb::RemoteSettings::Instance().setOverride(wb::RemoteConfigConstants::MAP_REWARDED_VIDEO_ENABLED, false);
    wb::Object& holder = engine->createObject("MapVideo", engine->find("Canvas"));
    // Inactive while the component is added, so mapOffer is already set when activation makes the
    // offer decide whether to show.
    holder.setActive(false);
    holder.addComponent<wb::RewardedVideo>(RewardedAdsType::GetGems).mapOffer = true;
    holder.setActive(true);
    EXPECT_FALSE(holder.activeSelf()) << "switched off remotely, though a video is ready";
}

}  // namespace
