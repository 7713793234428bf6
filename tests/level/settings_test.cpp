// Game settings: built-in values, the shipped file and malformed settings.
#include <gtest/gtest.h>

#include "game/level/game_settings.h"

namespace wb {
namespace {

TEST(GameSettings, BuiltInValues) {
    GameSettings s;
    EXPECT_EQ(s.CapOfLife, 5);
    EXPECT_EQ(s.TotalTimeForRestLifeHours, 0.0f);
    EXPECT_EQ(s.TotalTimeForRestLifeMin, 15.0f);
    EXPECT_EQ(s.TotalTimeForRestLifeSec, 60.0f);
    EXPECT_EQ(s.CostIfRefill, 12);
    EXPECT_EQ(s.FirstGems, 20);
    EXPECT_EQ(s.FailedCost, 0);
    EXPECT_EQ(s.ExtraFailedMoves, 5);
    EXPECT_FALSE(s.showPopupScores);
    EXPECT_TRUE(s.admobUIDAndroid.empty() && s.admobUIDIOS.empty() &&
                s.googleAdsInterstitialIDAndroid.empty() && s.googleAdsBannerIDAndroid.empty() &&
                s.androidSharingPath.empty() && s.iosSharingPath.empty());
}

TEST(GameSettings, ShippedFileLoads) {
    auto s = loadGameSettingsFile(std::string(WB_CONTENT_DIR) + "/settings.json");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_GT(s->FailedCost, 0) << "the extra-moves offer must cost gems";
    EXPECT_GT(s->ExtraFailedMoves, 0);
    EXPECT_GT(s->CapOfLife, 0);
}

TEST(GameSettings, KeysLeftOutKeepDefaultsAndMissingFileGivesDefaults) {
    auto s = parseGameSettings(
        R"({"FailedCost": 9, "showPopupScores": true, "TotalTimeForRestLifeMin": 7.5})", "s");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s->FailedCost, 9);
    EXPECT_TRUE(s->showPopupScores);
    EXPECT_EQ(s->TotalTimeForRestLifeMin, 7.5f);
    EXPECT_EQ(s->CapOfLife, 5);
    auto missing = loadGameSettingsFile("/nonexistent/settings.json");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->FirstGems, 20);
}

TEST(GameSettings, MalformedSettingsAreErrors) {
    struct Case {
        std::string json, error;
    };
    for (const Case& c : {
             Case{"{", "s: malformed JSON"},
             Case{"[1]", "s: expected an object of settings"},
             Case{R"({"Lives": 5})", "s: unknown setting \"Lives\""},
             Case{R"({"CapOfLife": "5"})", "s: setting \"CapOfLife\" must be a whole number"},
             Case{R"({"FailedCost": -12})", "s: setting \"FailedCost\" must be between 0 and 1000000000"},
             Case{R"({"TotalTimeForRestLifeSec": -1})",
                  "s: setting \"TotalTimeForRestLifeSec\" must be between"},
             Case{R"({"showPopupScores": 1})", "s: setting \"showPopupScores\" must be true or false"},
             Case{R"({"iosSharingPath": 3})", "s: setting \"iosSharingPath\" must be a string"},
         }) {
        auto s = parseGameSettings(c.json, "s");
        ASSERT_FALSE(s.ok()) << c.json;
        EXPECT_EQ(s.error().rfind(c.error, 0), 0u) << s.error();
    }
}

}  // namespace
}  // namespace wb
