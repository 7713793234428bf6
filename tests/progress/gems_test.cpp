// Gems: every change stored at once, reported to analytics and mirrored to the cloud; never refused.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "profile_support.h"

namespace {

using wb::GEMS_SINK_TYPE;
using wb::GEMS_SOURCE_TYPE;
using wb::InitScript;
using wbtest::ProfileTest;

// Records what the profile tells the rest of the game.
struct GemWatch {
    std::vector<std::string> calls;
    void attach() {
        auto& s = InitScript::services;
        s.reportGemsSource = [this](GEMS_SOURCE_TYPE t, int n) {
            calls.push_back("source " + std::string(wb::toString(t)) + " " + std::to_string(n));
        };
        s.reportGemsSink = [this](GEMS_SINK_TYPE t, int n) {
            calls.push_back("sink " + std::string(wb::toString(t)) + " " + std::to_string(n));
        };
        s.cloudIncBalance = [this](int n) { calls.push_back("inc " + std::to_string(n)); };
        s.cloudDecBalance = [this](int n) { calls.push_back("dec " + std::to_string(n)); };
        s.playSound = [this](std::string_view clip) { calls.push_back("sound " + std::string(clip)); };
    }
};

TEST_F(ProfileTest, GemChangesAreStoredReportedAndMirrored) {
    storeReturningPlayer(5, 0.f, 0, 20);
    GemWatch watch;
    watch.attach();
    auto& p = makeProfile();

    p.AddGems(10, GEMS_SOURCE_TYPE::REWARDED_ADS);
    EXPECT_EQ(InitScript::Gems, 30);
    p.SpendGems(12, GEMS_SINK_TYPE::BOOST);
    EXPECT_EQ(InitScript::Gems, 18);
    p.SetGems(250);  // the cloud balance: stored, not reported again
    EXPECT_EQ(InitScript::Gems, 250);
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"source REWARDED_ADS 10", "inc 10", "sound coins",
                                                     "sink BOOST 12", "dec 12"}));

    // Each change is on disk already: a second connection to the file sees it.
    auto other = wb::SettingsStore::open(folder_);
    EXPECT_EQ(other->getInt(wb::keys::Gems), 250);
}

TEST_F(ProfileTest, SpendingMoreGemsThanHeldIsNotRefused) {
    storeReturningPlayer(5, 0.f, 0, 5);
    GemWatch watch;
    watch.attach();
    auto& p = makeProfile();
    p.SpendGems(12, GEMS_SINK_TYPE::OUT_OF_MOVES);  // the callers compare with the price first
    EXPECT_EQ(InitScript::Gems, -7);
    EXPECT_EQ(store_->getInt(wb::keys::Gems), -7);
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"sound coins", "sink OUT_OF_MOVES 12", "dec 12"}));
    p.AddGems(7, GEMS_SOURCE_TYPE::UNKOWN);
    EXPECT_EQ(InitScript::Gems, 0);
}

TEST_F(ProfileTest, GemArithmeticSaturatesInsteadOfWrapping) {
    storeReturningPlayer(5, 0.f, 0, std::numeric_limits<int>::max() - 5);
    auto& p = makeProfile();
    p.AddGems(100, GEMS_SOURCE_TYPE::REWARDED_ADS);
    EXPECT_EQ(InitScript::Gems, std::numeric_limits<int>::max());
    p.SetGems(std::numeric_limits<int>::min() + 1);
    p.SpendGems(100, GEMS_SINK_TYPE::BOOST);
    EXPECT_EQ(InitScript::Gems, std::numeric_limits<int>::min());
    p.SpendGems(std::numeric_limits<int>::min(), GEMS_SINK_TYPE::BOOST);  // a negative spend gives gems back
    EXPECT_EQ(InitScript::Gems, 0);
}

TEST_F(ProfileTest, WithoutHooksGemChangesStillWork) {
    storeReturningPlayer(5, 0.f, 0, 3);
    auto& p = makeProfile();
    p.AddGems(2, GEMS_SOURCE_TYPE::REWARDED_ADS);
    p.SpendGems(1, GEMS_SINK_TYPE::LIFE_REFILL);
    EXPECT_EQ(store_->getInt(wb::keys::Gems), 4);
}

}  // namespace

namespace {
using wb::InitScript;

// Another copy of the game on the same store spends or earns gems meanwhile: this copy's gem changes add
// to what the file holds, and a price is checked against the gems the file holds now.
TEST_F(ProfileTest, AnotherCopysGemsAreNeitherSpentAgainNorLost) {
    storeReturningPlayer(2, 0.f, 0, 12);
    auto& p = makeProfile();
    ASSERT_EQ(InitScript::Gems, 12);
    wb::SettingsStore::open(folder_)->addInt(wb::keys::Gems, -12, INT32_MIN, INT32_MAX);  // the other copy buys
    EXPECT_FALSE(p.BuyLifeRefill(12)) << "the gems are spent already";
    EXPECT_EQ(InitScript::Gems, 0);
    EXPECT_EQ(InitScript::Lifes, 2);

    wb::SettingsStore::open(folder_)->addInt(wb::keys::Gems, 30, INT32_MIN, INT32_MAX);  // and earns
    p.AddGems(5, wb::GEMS_SOURCE_TYPE::REWARDED_ADS);
    EXPECT_EQ(InitScript::Gems, 35);
    EXPECT_TRUE(p.BuyLifeRefill(12));
    EXPECT_EQ(InitScript::Gems, 23);
    EXPECT_EQ(wb::SettingsStore::open(folder_)->getInt(wb::keys::Gems), 23);
}

}  // namespace
