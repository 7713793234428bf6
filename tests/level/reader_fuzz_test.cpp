// Thousands of damaged level texts: the reader never crashes, never writes outside the layout table
// (run under AddressSanitizer), and either reads the level or names the line it stopped at.
#include <fstream>
#include <set>
#include <sstream>

#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

std::string readShippedLevel(int level) {
    std::ifstream in(std::string(WB_CONTENT_DIR) + "/Levels/" + std::to_string(level) + ".txt",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string mutate(std::string text) {
        const int steps = pick(1, 3);
        for (int i = 0; i < steps; ++i) step(text);
        return text;
    }

    std::string garbage() {
        std::string s(static_cast<std::size_t>(pick(0, 400)), ' ');
        for (char& c : s) c = static_cast<char>(pick(0, 255));
        return s;
    }

  private:
    void step(std::string& text) {
        static const std::vector<std::string> pieces = {"MODE ",
                                                        "SIZE ",
                                                        "LIMIT ",
                                                        "COLOR LIMIT ",
                                                        "STARS ",
                                                        "POWERUPS ",
                                                        "RANDOM_SIZE ",
                                                        "/",
                                                        "//",
                                                        " ",
                                                        "\n",
                                                        "\r",
                                                        "\r\n",
                                                        "\t",
                                                        "-",
                                                        "+",
                                                        "0",
                                                        "7",
                                                        "25",
                                                        "26",
                                                        "99",
                                                        "-1",
                                                        "2147483647",
                                                        "2147483648",
                                                        "-2147483649",
                                                        "99999999999999999999",
                                                        "11/70",
                                                        "11/71",
                                                        "12/5",
                                                        "x",
                                                        std::string(1, '\0')};
        const std::size_t at =
            text.empty() ? 0 : static_cast<std::size_t>(pick(0, static_cast<int>(text.size())));
        switch (pick(0, 5)) {
            case 0:  // delete a stretch
                text.erase(at, static_cast<std::size_t>(pick(1, 20)));
                break;
            case 1:  // insert a meaningful piece
                text.insert(at,
                            pieces[static_cast<std::size_t>(pick(0, static_cast<int>(pieces.size()) - 1))]);
                break;
            case 2:  // insert a random byte
                text.insert(at, 1, static_cast<char>(pick(0, 255)));
                break;
            case 3: {  // repeat a line many times (too many rows, too many codes)
                const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
                const std::size_t from = start == std::string::npos ? 0 : start + 1;
                const std::size_t end = text.find('\n', from);
                const std::string line =
                    text.substr(from, end == std::string::npos ? std::string::npos : end - from);
                std::string copies;
                for (int k = pick(1, 80); k > 0; --k) copies += line + (pick(0, 3) == 0 ? " " : "\n");
                text.insert(from, copies);
                break;
            }
            case 4:  // overwrite a byte with a digit or separator
                if (!text.empty()) text[std::min(at, text.size() - 1)] = "0123456789 /-\n"[pick(0, 13)];
                break;
            default:  // swap two halves
                text = text.substr(at) + "\n" + text.substr(0, at);
                break;
        }
    }

    std::mt19937 rng_;
};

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
    std::vector<std::string> seeds;
    for (int level = 1; level <= 12; ++level) seeds.push_back(readShippedLevel(level));
    seeds.push_back(header(2, 70) + "8 1 2 3 4 5 6 7 9 10 11\n");
    for (auto& s : seeds) ASSERT_FALSE(s.empty());

    Mutator mutator(777);
    int parsed = 0, failed = 0;
    for (int i = 0; i < 6000; ++i) {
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
