// Thousands of damaged level texts: the reader never crashes, never writes outside the layout table
// (run under AddressSanitizer), and either reads the level or names the line it stopped at.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/level/level_fixture.h"
#include "tests/level/mutator.h"

namespace wb::test {
namespace {

std::string readShippedLevel(int level) {
    std::ifstream in(std::string(WB_CONTENT_DIR) + "/Levels/" + std::to_string(level) + ".txt",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReaderFuzz : public LevelFixture {
  protected:
    // The level description a successful reading must leave behind.
    void expectSoundLevel(const std::string& text) {
        SCOPED_TRACE(::testing::Message() << "text: " << ::testing::PrintToString(text.substr(0, 300)));
        ASSERT_TRUE(LevelData::targetManager.has_value());
        EXPECT_EQ(LevelData::maxCols, 11);
        EXPECT_GE(LevelData::maxRows, 1);
        EXPECT_LE(LevelData::maxRows, 70);
        EXPECT_GE(LevelData::LimitAmount(), 0.0f);
        const auto p = palette();
        EXPECT_GE(p.size(), 1u);  // a layout of one plain colour gives a palette of one
        EXPECT_EQ(std::set<ItemColor>(p.begin(), p.end()).size(), p.size());
        for (ItemColor c : p) EXPECT_TRUE(isPlainColor(c));
        for (int code : LevelData::map) {
            ASSERT_GE(code, 0);
            ASSERT_LT(code, kCatalogueSize);
        }
        EXPECT_GE(LevelData::GetTotalTargetCount(), 0);
    }

    // An error names the text and, when it is about a line, a line that exists.
    static void expectClearError(const std::string& error, const std::string& text) {
        SCOPED_TRACE(::testing::Message() << "text: " << ::testing::PrintToString(text.substr(0, 300)));
        // The state dump and the bot report it as JSON, which takes well-formed text only.
        EXPECT_NO_THROW((void)nlohmann::json(error).dump()) << ::testing::PrintToString(error);
        ASSERT_EQ(error.rfind("Levels/9", 0), 0u) << error;
        if (error.rfind("Levels/9 line ", 0) == 0) {
            const int line = std::stoi(error.substr(std::string("Levels/9 line ").size()));
            const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
            EXPECT_GE(line, 1) << error;
            EXPECT_LE(line, lines) << error;
        } else {
            EXPECT_EQ(error, "Levels/9: the level has no MODE line");
        }
    }
};

TEST_F(ReaderFuzz, DamagedTextsNeverBreakTheReader) {
    // The corpus: every shipped level file.
    std::vector<std::string> seeds;
    for (int level = 1; std::filesystem::exists(std::string(WB_CONTENT_DIR) + "/Levels/" + std::to_string(level) + ".txt");
         ++level)
        seeds.push_back(readShippedLevel(level));
    ASSERT_GE(seeds.size(), 12u);
    seeds.push_back(header(2, 70) + "8 1 2 3 4 5 6 7 9 10 11\n");
    for (auto& s : seeds) ASSERT_FALSE(s.empty());

    Mutator mutator(777);
    int parsed = 0, failed = 0;
    // Enough damaged texts per corpus file that every file is damaged in many ways.
    const int rounds = std::max(6000, 150 * static_cast<int>(seeds.size()));
    for (int i = 0; i < rounds; ++i) {
        const std::string text = i % 10 == 9
                                     ? mutator.garbage()
                                     : mutator.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
        {
            LogCapture quiet;
            LevelData::resetToInitialValues();
            auto full = LevelData::ProcessGameDataFromString(text, "Levels/9");
            if (full.ok()) {
                ++parsed;
                expectSoundLevel(text);
            } else {
                ++failed;
                expectClearError(full.error(), text);
            }
            auto goal = LevelData::ProcesDataFromString(text, "Levels/9");
            if (!goal.ok()) expectClearError(goal.error(), text);
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Both outcomes must actually be exercised.
    EXPECT_GT(parsed, 200);
    EXPECT_GT(failed, 500);
}

}  // namespace
}  // namespace wb::test
