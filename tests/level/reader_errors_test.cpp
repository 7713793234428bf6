// Reading failures: each bad level text gives one message naming the file and the line.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "game/level/level_services.h"
#include "tests/level/level_fixture.h"

namespace wb::test {
namespace {

// Feeds the reader broken level texts and unreadable files and compares the whole error message,
// not just the failure. Most texts sit in a table of these cases and go straight to
// ProcessGameDataFromString; the later tests go through LoadDataFromLocal or GetTargetOnLevel,
// where the loadText service supplies the text or fails. Results land in LevelData's static state,
// which a failed reading leaves partly filled, so the table loop resets it before each case.
struct ErrorCase {
    const char* name;
    std::string text;
    std::string message;  // the whole expected message
};

class ReaderErrors : public LevelFixture {};

std::string rows(int count, const std::string& row) {
    std::string out;
    for (int i = 0; i < count; ++i) out += row + "\n";
    return out;
}

TEST_F(ReaderErrors, EveryFailureNamesFileAndLine) {
    const std::string head = "MODE 2\nSIZE 11/70\n";  // lines 1 and 2
    const std::vector<ErrorCase> cases = {
        {"MODE not a number", "MODE x\n", "Levels/7 line 1: MODE: \"x\" is not a whole number"},
        {"MODE not a goal", "MODE 3\n",
         "Levels/7 line 1: MODE 3 is not a goal (0 Top, 1 Round, 2 RescuePets)"},
        {"MODE without value", "MODE \n", "Levels/7 line 1: MODE needs 1 value, found 0"},
        {"SIZE one field", "MODE 2\nSIZE 11\n",
         "Levels/7 line 2: SIZE needs 2 fields separated by /, found 1"},
        {"SIZE wrong width", "MODE 2\nSIZE 12/10\n",
         "Levels/7 line 2: SIZE 12/10: a level has 11 columns and 1 to 70 rows"},
        {"SIZE too many rows", "MODE 2\nSIZE 11/71\n",
         "Levels/7 line 2: SIZE 11/71: a level has 11 columns and 1 to 70 rows"},
        {"SIZE no rows", "MODE 2\nSIZE 11/0\n",
         "Levels/7 line 2: SIZE 11/0: a level has 11 columns and 1 to 70 rows"},
        {"LIMIT one field", head + "LIMIT 25\n",
         "Levels/7 line 3: LIMIT needs 2 fields separated by /, found 1"},
        {"LIMIT moves not a number", head + "LIMIT 0/2x5\n",
         "Levels/7 line 3: LIMIT: \"2x5\" is not a whole number"},
        {"COLOR LIMIT without value", head + "COLOR LIMIT  \n",
         "Levels/7 line 3: COLOR LIMIT needs 1 value, found 0"},
        {"COLOR LIMIT without its space is a layout row", head + "COLOR LIMIT\n",
         "Levels/7 line 3: item code \"COLOR\" is not a whole number"},
        {"STARS two fields", head + "STARS 1/2\n",
         "Levels/7 line 3: STARS needs 3 fields separated by /, found 2"},
        {"STARS overflow", head + "STARS 1/2/99999999999\n",
         "Levels/7 line 3: STARS: \"99999999999\" is out of range (-2147483648 to 2147483647)"},
        {"LIMIT more moves than the counter shows", head + "LIMIT 0/2147483647\n",
         "Levels/7 line 3: LIMIT 0/2147483647: a level has at most 999 moves"},
        {"LIMIT overflow", head + "LIMIT 0/99999999999\n",
         "Levels/7 line 3: LIMIT: \"99999999999\" is out of range (-2147483648 to 2147483647)"},
        {"LIMIT past int64", head + "LIMIT 0/-99999999999999999999\n",
         "Levels/7 line 3: LIMIT: \"-99999999999999999999\" is out of range (-2147483648 to 2147483647)"},
        {"item code overflow", head + "1 4294967297\n",
         "Levels/7 line 3: item code \"4294967297\" is out of range (-2147483648 to 2147483647)"},
        {"byte-order mark", "\xEF\xBB\xBFMODE 2\nSIZE 11/70\n",
         "Levels/7 line 1: the file starts with a UTF-8 byte-order mark; level files are plain text without one"},
        {"lower-case key word", "mode 2\n",
         "Levels/7 line 1: the key word \"mode\" must be written in capitals: MODE"},
        {"mixed-case key word after SIZE", head + "Limit 0/5\n",
         "Levels/7 line 3: the key word \"Limit\" must be written in capitals: LIMIT"},
        {"tab after the key word", "MODE 2\nSIZE\t11/70\n",
         "Levels/7 line 2: the key word SIZE must be followed by a space, not a tab"},
        {"bytes that are not UTF-8 are escaped", head + "1 \xff\xfe\n",
         "Levels/7 line 3: item code \"\\xff\\xfe\" is not a whole number"},
        {"a character cut by the quote's length is not split",
         head + "1 " + std::string(39, 'a') + "\xc3\xa9\xc3\xa9\n",
         "Levels/7 line 3: item code \"" + std::string(39, 'a') + "\xc3\xa9...\" is not a whole number"},
        {"a broken character", head + "1 a\xc3\n",
         "Levels/7 line 3: item code \"a\\xc3\" is not a whole number"},
        {"POWERUPS three fields", head + "POWERUPS 1/1/1\n",
         "Levels/7 line 3: POWERUPS needs 4 fields separated by /, found 3"},
        {"code not a number", head + "1 2 b\n", "Levels/7 line 3: item code \"b\" is not a whole number"},
        {"code negative", head + "1 -1\n",
         "Levels/7 line 3: item code -1 is not in the item catalogue (codes 0 to 16)"},
        {"code past the catalogue", head + "1\n0 17\n",
         "Levels/7 line 4: item code 17 is not in the item catalogue (codes 0 to 16)"},
        {"a line holding only CR is a row that fails", "MODE 2\r\nSIZE 11/70\r\n\r\n1 2\r\n",
         "Levels/7 line 3: item code \"\\r\" is not a whole number"},
        {"skipped empty lines still count", "\n\nMODE 2\n\nSIZE 11/70\n\n\n1 1 q\n",
         "Levels/7 line 8: item code \"q\" is not a whole number"},
        {"row before SIZE", "MODE 2\n1 2 3\n", "Levels/7 line 2: a layout row comes before the SIZE line"},
        {"row 70 is past the table", head + rows(70, "1") + "2\n",
         "Levels/7 line 73: row 70 column 0 lies outside the layout table of 70 rows of 11"},
        {"12th code of the last row is past the table", head + rows(69, " ") + "1 1 1 1 1 1 1 1 1 1 1 1\n",
         "Levels/7 line 72: row 69 column 11 lies outside the layout table of 70 rows of 11"},
        {"no MODE line at all", "SIZE 11/3\n1 2\n", "Levels/7: the level has no MODE line"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        LevelData::resetToInitialValues();
        auto read = LevelData::ProcessGameDataFromString(c.text, "Levels/7");
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), c.message);
        EXPECT_EQ(LevelData::lastError, c.message);
        EXPECT_TRUE(capture.contains("error: " + c.message)) << capture.text();
    }
}

TEST_F(ReaderErrors, LinesBeforeTheFailureStayApplied) {
    auto read = LevelData::ProcessGameDataFromString(
        "MODE 2\nSIZE 11/5\nLIMIT 0/12\n1 2\nSTARS 1/2\nLIMIT 0/99\n", "Levels/4");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(LevelData::LimitAmount(), 12.0f);
    EXPECT_EQ(LevelData::map[0], kBlue);
    EXPECT_EQ(LevelData::map[1], kGreen);
    // A successful reading afterwards clears the stored error.
    ASSERT_TRUE(LevelData::ProcessGameDataFromString("MODE 2\nSIZE 11/5\n", "Levels/5").ok());
    EXPECT_TRUE(LevelData::lastError.empty());
}

TEST_F(ReaderErrors, MissingFileIsAskedForTwice) {
    // No entry was put into files, so the fixture's loader refuses each request and counts it. The
    // expected message is the reader's own wording, not the loader's "not found".
    auto full = LevelData::LoadDataFromLocal(7);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "Levels/7: level file not found");
    EXPECT_EQ(requests["Levels/7"], 2);

    auto goal = LevelData::GetTargetOnLevel(8);
    ASSERT_FALSE(goal.ok());
    EXPECT_EQ(goal.error(), "Levels/8: level file not found");
    // The goal-only path makes the same second attempt as the full load.
    EXPECT_EQ(requests["Levels/8"], 2);
    EXPECT_TRUE(log.contains("error: Levels/8: level file not found"));
}

TEST_F(ReaderErrors, AFileThatIsNoLevelFileSaysWhatItIs) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    // Removing the folder first clears what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("wb_levels_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Creates a folder with the name of a level file; the path exists, but there is no text to
    // read.
    fs::create_directories(dir / "Levels" / "2.txt");
    // Opening a FIFO for reading blocks until somebody opens it for writing. A loader that opened
    // the path before looking at its type would hang here instead of reporting.
    ASSERT_EQ(::mkfifo((dir / "Levels" / "3.txt").c_str(), 0600), 0);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the permissions are taken away.
    std::ofstream(dir / "Levels" / "4.txt") << "MODE 0\n";
    ::chmod((dir / "Levels" / "4.txt").c_str(), 0);
    // Level 1 is deliberately not created. Messages use the resource path, without the temporary
    // folder or the .txt ending.
    std::vector<std::pair<int, std::string>> cases = {
        {1, "Levels/1: level file not found"},
        {2, "Levels/2: level file is a folder"},
        {3, "Levels/3: level file is not a regular file"},
    };
    // Permissions do not hold back the superuser.
    if (::geteuid() != 0) cases.push_back({4, "Levels/4: level file cannot be read (Permission denied)"});
    // Swaps the in-memory loader for the one that reads from disk; TearDown puts back the services
    // saved before the test.
    LevelData::services.loadText = contentTextLoader(dir.string());
    for (const auto& [level, message] : cases) {
        SCOPED_TRACE(level);
        auto read = LevelData::LoadDataFromLocal(level);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), message);
    }
    // The file with mode 0 does not stop this, since deleting an entry needs write permission on
    // its folder, not on the file.
    fs::remove_all(dir);
}

TEST_F(ReaderErrors, SecondRequestCanSucceed) {
    int calls = 0;
    // The return type is spelled out because the two return statements yield different types,
    // Error and std::string, which a lambda cannot deduce into one.
    LevelData::services.loadText = [&](const std::string& path) -> Result<std::string> {
        EXPECT_EQ(path, "Levels/12");
        if (++calls == 1) return Error{"not found"};
        return std::string("MODE 1\nSIZE 11/9\n");
    };
    auto read = LevelData::LoadDataFromLocal(12);
    ASSERT_TRUE(read.ok()) << read.error();
    // Exactly two calls: the first failure is not final, and nothing more is requested once a text
    // has arrived.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LevelData::GetTarget(), TargetType::Round);
}

TEST_F(ReaderErrors, GoalOnlyReadingReportsBadModeLine) {
    files["Levels/3"] = "SIZE 11/3\n\nMODE two\n";
    auto goal = LevelData::GetTargetOnLevel(3);
    ASSERT_FALSE(goal.ok());
    EXPECT_EQ(goal.error(), "Levels/3 line 3: MODE: \"two\" is not a whole number");
    files["Levels/4"] = "SIZE 11/3\n";
    goal = LevelData::GetTargetOnLevel(4);
    ASSERT_FALSE(goal.ok());
    // No line number here, as there is no line to point at when the key word is absent from the
    // whole text.
    EXPECT_EQ(goal.error(), "Levels/4: the level has no MODE line");
}

}  // namespace
}  // namespace wb::test
