// Game settings: built-in values, the shipped file and malformed settings.
#include <gtest/gtest.h>

#include "game/level/game_settings.h"

namespace wb {
namespace {

// Later tests rest on these built-in numbers: CapOfLife 5, FailedCost 0 and FirstGems 20 are
// expected again wherever a key is left out or cannot be used, so changing a default here means
// changing those expectations too.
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
    // This alone does not show that the file was found, because a missing file also loads as a
    // success with the built-in values.
    ASSERT_TRUE(s.ok()) << s.error();
    // The built-in FailedCost is 0, so this check fails both when the key is left out and when the
    // file is not there.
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
    // 7.5 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(s->TotalTimeForRestLifeMin, 7.5f);
    EXPECT_EQ(s->CapOfLife, 5);
    auto missing = loadGameSettingsFile("/nonexistent/settings.json");
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing->FirstGems, 20);
}

// parseGameSettings is the strict reader: one bad key refuses the whole text. Each case holds a
// single fault, so the message expected does not depend on which fault is found first.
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
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test that returns 0 on a match. A message may go on after the expected
        // piece, as the range message does after "must be between".
        EXPECT_EQ(s.error().rfind(c.error, 0), 0u) << s.error();
    }
}

}  // namespace
}  // namespace wb

namespace wb {
namespace {

// A damaged settings file: each wrong key or line is named, that key keeps its built-in value and every
// other key its value from the file.
TEST(GameSettings, DamageIsReportedPerKeyAndBuiltInsFillIn) {
    // readGameSettings is the forgiving reader. In "cut short" the text breaks off on its fourth
    // line: CapOfLife 7 and FailedCost 9 were complete by then and are kept, while FirstGems falls
    // back to 20.
    struct Case {
        const char* name;
        // The garbage case begins with a NUL byte, so it passes its length, 10 (two raw bytes, a
        // space and seven letters). Without the length the string would end at the NUL and repeat
        // the "empty" case.
        std::string json;
        std::vector<std::string> problems;  // a piece of each message, in order
        int capOfLife, failedCost, firstGems;
    } cases[] = {
        {"garbage", std::string("\x00\xff garbage", 10), {"s line 1: not valid JSON"}, 5, 0, 20},
        {"cut short", "{\n  \"CapOfLife\": 7,\n  \"FailedCost\": 9,\n  \"FirstGe", {"s line 4: not valid JSON"}, 7, 9,
         20},
        {"cut inside a value", "{\"CapOfLife\": 7,\n\"FirstGems\": \"3", {"s line 2: not valid JSON"}, 7, 0, 20},
        {"wrong types",
         R"({"CapOfLife": "6", "FailedCost": 12, "FirstGems": 2.5})",
         {"setting \"CapOfLife\" must be a whole number; its built-in value is used",
          "setting \"FirstGems\" must be a whole number"},
         5, 12, 20},
        {"a list where a number belongs", R"({"FailedCost": [1, 2], "FirstGems": 3})",
         {"setting \"FailedCost\" must be a whole number"}, 5, 0, 3},
        {"out of range", R"({"CapOfLife": -1, "FailedCost": 4})", {"setting \"CapOfLife\" must be between"}, 5, 4,
         20},
        {"unknown key", R"({"Lives": 9, "FailedCost": 4})", {"unknown setting \"Lives\" is ignored"}, 5, 4, 20},
        {"not an object", "[1, 2]", {"s: expected an object of settings"}, 5, 0, 20},
        {"a bare number", "12", {"s: expected an object of settings"}, 5, 0, 20},
        {"empty", "", {"s line 1: not valid JSON"}, 5, 0, 20},
        {"sound", R"({"CapOfLife": 8, "FailedCost": 4, "FirstGems": 1})", {}, 8, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettingsRead r = readGameSettings(c.json, "s");
        // An equal count keeps the indexing below in range and also rules out extra reports; the
        // "sound" case must report nothing.
        ASSERT_EQ(r.problems.size(), c.problems.size()) << ::testing::PrintToString(r.problems);
        for (std::size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_NE(r.problems[i].find(c.problems[i]), std::string::npos) << r.problems[i];
        EXPECT_EQ(r.settings.CapOfLife, c.capOfLife);
        EXPECT_EQ(r.settings.FailedCost, c.failedCost);
        EXPECT_EQ(r.settings.FirstGems, c.firstGems);
    }
}

}  // namespace
}  // namespace wb
