/*
 * Tests the settings store against real SQLite files in a temporary folder. The usual path is to
 * open a store, change values, save or destroy it, and open the folder again, so that the second
 * store shows what reached the disk. Other tests ruin the file, block its folder, kill the process
 * or put a RefusingDisk under SQLite, and then check the access state, the warnings and the number
 * of logged errors. Where a RefusingDisk is used it must be declared before the store, so that the
 * store closes first.
 */
#include "engine/settings_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "engine/log.h"
#include "tests/engine/refusing_vfs.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        folder_ = fs::temp_directory_path() / ("wb-settings-" + std::to_string(getpid()) + "-" + name);
        // Clears what an aborted run may have left. The folder is not created here: tests that
        // write a file before opening a store must create it themselves.
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file() const { return folder_ / "settings.db"; }

    // Files set aside beside the store.
    std::vector<fs::path> damagedFiles() const {
        // The folder must exist, or the directory iterator throws.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::string n = entry.path().filename().string();
            // SQLite's -wal and -shm companions may be set aside under the same prefix; skipping
            // them makes the result one entry per damaged database.
            if (n.rfind("settings.db.damaged-", 0) == 0 && n.find("-wal") == std::string::npos &&
                n.find("-shm") == std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    fs::path folder_;
};

// Binary mode and a plain string, so that two files can be compared byte for byte.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole content. The folder must already exist, since a stream does not create one.
void writeAll(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Counts lines, not occurrences: a line that holds the needle twice adds one.
int countLines(const std::string& text, std::string_view needle) {
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) n += line.find(needle) != std::string::npos;
    return n;
}

TEST_F(SettingsStoreTest, ValuesOfEachTypeRoundTripAndSurviveRestart) {
    // The explicit length 3 keeps the bytes after the NUL; without it the string would end at "a".
    const std::string withNul("a\0b", 3);
    {
        auto store = wb::SettingsStore::open(folder_);
        EXPECT_EQ(store->path(), file());
        EXPECT_FALSE(store->openWarning());
        store->setInt("Lifes", 5);
        store->setInt("min", std::numeric_limits<int>::min());
        store->setInt("max", std::numeric_limits<int>::max());
        store->setFloat("Music", 1.f);
        store->setFloat("third", 1.f / 3.f);
        // Infinity is a legal value and must come back with its sign, unlike NaN, which the store
        // refuses.
        store->setFloat("inf", -INFINITY);
        store->setString("UserID", "A1B2-\xc3\xa9t\xc3\xa9");
        store->setString("nul", withNul);
        store->setString("", "empty key");
        store->setString("emptyValue", "");
        EXPECT_TRUE(store->save());
    }
    // The second round shows that merely loading and closing a store leaves the values as they
    // were.
    for (int restart = 0; restart < 2; ++restart) {
        auto store = wb::SettingsStore::open(folder_);
        EXPECT_EQ(store->getInt("Lifes"), 5);
        EXPECT_EQ(store->getInt("min"), std::numeric_limits<int>::min());
        EXPECT_EQ(store->getInt("max"), std::numeric_limits<int>::max());
        EXPECT_EQ(store->getFloat("Music"), 1.f);
        EXPECT_EQ(store->getFloat("third"), 1.f / 3.f);  // bit for bit
        EXPECT_EQ(store->getFloat("inf"), -INFINITY);
        EXPECT_EQ(store->getString("UserID"), "A1B2-\xc3\xa9t\xc3\xa9");
        EXPECT_EQ(store->getString("nul"), withNul);
        EXPECT_EQ(store->getString(""), "empty key");
        EXPECT_TRUE(store->hasKey("emptyValue"));
        // The default "x" tells a stored empty string from a missing key, which would return "x".
        EXPECT_EQ(store->getString("emptyValue", "x"), "");
    }
}

TEST_F(SettingsStoreTest, MissingKeysAndOtherTypesGiveTheDefault) {
    auto store = wb::SettingsStore::open(folder_);
    store->setInt("Sound", 1);
    store->setFloat("Music", 0.5f);
    store->setString("DateOfExit", "today");

    EXPECT_EQ(store->getInt("missing"), 0);
    EXPECT_EQ(store->getInt("missing", 7), 7);
    EXPECT_EQ(store->getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(store->getString("missing", "def"), "def");
    EXPECT_FALSE(store->hasKey("missing"));

    // Types are strict: Sound holds the int 1, and asking for a float gives the default -1 rather
    // than 1.0.
    EXPECT_EQ(store->getFloat("Sound", -1.f), -1.f);
    EXPECT_EQ(store->getString("Sound", "def"), "def");
    EXPECT_EQ(store->getInt("Music", -1), -1);
    EXPECT_EQ(store->getString("Music", "def"), "def");
    EXPECT_EQ(store->getInt("DateOfExit", -1), -1);
    EXPECT_EQ(store->getFloat("DateOfExit", -1.f), -1.f);

    // Setting another type replaces the value and its type, also after a restart.
    store->setString("Sound", "on");
    ASSERT_TRUE(store->save());
    // Closes the store before the next open, so the value below comes from the file and not from
    // memory.
    store.reset();
    store = wb::SettingsStore::open(folder_);
    EXPECT_EQ(store->getInt("Sound", -1), -1);
    EXPECT_EQ(store->getString("Sound"), "on");
}

TEST_F(SettingsStoreTest, NanIsRefusedAndTheOldValueKept) {
    auto store = wb::SettingsStore::open(folder_);
    store->setFloat("Music", 0.25f);
    wb::LogCapture capture;
    // The refusal is logged and leaves the entry alone: Music stays 0.25, and the save after it
    // still succeeds.
    store->setFloat("Music", std::nanf(""));
    EXPECT_TRUE(capture.contains("NaN"));
    EXPECT_EQ(store->getFloat("Music"), 0.25f);
    EXPECT_TRUE(store->save());
}

TEST_F(SettingsStoreTest, DeletionsAreSavedToo) {
    {
        auto store = wb::SettingsStore::open(folder_);
        for (const char* key : {"a", "b", "c"}) store->setInt(key, 1);
        // Saved before the deletion, so "b" is already in the file and the next save has to remove
        // it there, not just forget a pending change.
        ASSERT_TRUE(store->save());
        store->deleteKey("b");
        // Deleting a key that was never set is no error and must not make the save fail.
        store->deleteKey("never-set");
        EXPECT_FALSE(store->hasKey("b"));
        EXPECT_EQ(store->getInt("b", 9), 9);
        ASSERT_TRUE(store->save());
    }
    {
        auto store = wb::SettingsStore::open(folder_);
        EXPECT_TRUE(store->hasKey("a"));
        EXPECT_FALSE(store->hasKey("b"));
        // Wipe everything, then set one key again before saving: only that key remains.
        store->deleteAll();
        EXPECT_FALSE(store->hasKey("a"));
        store->setInt("Lauched", 1);
        ASSERT_TRUE(store->save());
    }
    auto store = wb::SettingsStore::open(folder_);
    EXPECT_FALSE(store->hasKey("a"));
    EXPECT_FALSE(store->hasKey("c"));
    EXPECT_EQ(store->getInt("Lauched"), 1);
}

TEST_F(SettingsStoreTest, DestructionSavesPendingChanges) {
    // The temporary store is destroyed at the end of this statement, which writes the value before
    // the next line opens the file again.
    wb::SettingsStore::open(folder_)->setInt("Gems", 40);
    EXPECT_EQ(wb::SettingsStore::open(folder_)->getInt("Gems"), 40);
}

// The child process opens the store, changes values, saves and dies without running any destructor.
// Whatever save() confirmed must be there for the next run.
TEST_F(SettingsStoreTest, SavedValuesSurviveAKilledProcess) {
    for (bool sigkill : {false, true}) {
        // Without this the second round could pass on the values the first one saved.
        fs::remove_all(folder_);
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            auto store = wb::SettingsStore::open(folder_).release();  // never destroyed
            store->setInt("Gems", 120);
            // A gtest failure inside the child would not reach the parent, so a failed save is
            // reported through the exit code.
            if (!store->save()) _exit(3);
            store->setFloat("RestLifeTimer", 431.5f);
            store->setString("DateOfExit", "2024-05-01 12:00:00");
            // A second save on the same open store: the parent checks values from both, so the
            // later one must not undo the earlier.
            if (!store->save()) _exit(3);
            store->setInt("Unsaved", 1);  // not saved: may be lost
            if (sigkill) raise(SIGKILL);
            _exit(0);
        }
        int status = 0;
        // The child must be gone before the file is opened again, and its status tells a planned
        // death from a failed save.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (sigkill) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed to save";
        }
        auto store = wb::SettingsStore::open(folder_);
        EXPECT_FALSE(store->openWarning());
        EXPECT_EQ(store->getInt("Gems"), 120) << (sigkill ? "SIGKILL" : "_exit");
        EXPECT_EQ(store->getFloat("RestLifeTimer"), 431.5f);
        EXPECT_EQ(store->getString("DateOfExit"), "2024-05-01 12:00:00");
    }
}

// A store of many keys, closed, so that the file spans several pages.
void writeBigStore(const fs::path& folder) {
    // The 300 values of 100 characters make 30000 bytes before any keys, so the file reaches far
    // beyond the first 4096 bytes, which the overwriting tests leave alone. The store closes on
    // return, so the caller can change the file directly.
    auto store = wb::SettingsStore::open(folder);
    for (int i = 0; i < 300; ++i) store->setString("Level." + std::to_string(i), std::string(100, 'x'));
    ASSERT_TRUE(store->save());
}

TEST_F(SettingsStoreTest, DamagedFileIsSetAsideAndAFreshStoreStarts) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& folder);
    };
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& folder) {
             // The fixed seed gives the same bytes on every run.
             std::mt19937 gen(1);
             std::string bytes(8192, '\0');
             for (char& c : bytes) c = static_cast<char>(gen());
             writeAll(folder / "settings.db", bytes);
         }},
        {"text file", [](const fs::path& folder) { writeAll(folder / "settings.db", "Lifes=5\nGems=20\n"); }},
        {"truncated database",
         [](const fs::path& folder) {
             writeBigStore(folder);
             // The start of the file is still a valid database header; it is the missing second
             // half that has to be noticed.
             fs::resize_file(folder / "settings.db", fs::file_size(folder / "settings.db") / 2);
         }},
        {"overwritten pages",
         [](const fs::path& folder) {
             writeBigStore(folder);
             std::fstream f(folder / "settings.db", std::ios::in | std::ios::out | std::ios::binary);
             // Bytes 4096 to 12287 are overwritten while the header before them stays intact, so a
             // look at the header alone would not find this.
             f.seekp(4096);
             f << std::string(8192, '\x5a');
         }},
        {"another program's database",
         [](const fs::path& folder) {
             // A sound SQLite file, but without a settings table: it must be set aside too, not
             // have the store's table added to it.
             sqlite3* db = nullptr;
             sqlite3_open((folder / "settings.db").c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('x', 1)",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"settings table of another layout",
         [](const fs::path& folder) {
             sqlite3* db = nullptr;
             sqlite3_open((folder / "settings.db").c_str(), &db);
             std::string sql = "CREATE TABLE settings(k TEXT, v TEXT); PRAGMA application_id=" +
                               std::to_string(0x57554d42) + "; PRAGMA user_version=1;";
             sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        c.make(folder_);
        // Read before the open, which moves the file away; the copy set aside is compared with
        // these bytes.
        const std::string original = readAll(file());

        wb::LogCapture capture;
        auto store = wb::SettingsStore::open(folder_);
        ASSERT_TRUE(store->openWarning());
        // One line for the whole event: opening must not log the damage, the move and the fresh
        // start separately.
        EXPECT_EQ(countLines(capture.text(), "settings.db"), 1) << capture.text();
        EXPECT_TRUE(capture.contains("error: settings store")) << capture.text();
        EXPECT_TRUE(capture.contains(*store->openWarning()));
        // The fresh store starts empty, even where a part of the old file might still be readable.
        EXPECT_FALSE(store->hasKey("Level.0"));

        auto aside = damagedFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readAll(aside[0]), original) << "the damaged file must be kept as it was";
        // The player can find the old file, because the warning names it.
        EXPECT_NE(store->openWarning()->find(aside[0].filename().string()), std::string::npos);

        store->setInt("Lifes", 5);
        EXPECT_TRUE(store->save());
        store.reset();
        store = wb::SettingsStore::open(folder_);
        // The warning belongs to the session that met the damage; the next open finds a normal
        // store.
        EXPECT_FALSE(store->openWarning());
        EXPECT_EQ(store->getInt("Lifes"), 5);
    }
}

TEST_F(SettingsStoreTest, EmptyFileIsAFreshStoreNotDamage) {
    fs::create_directories(folder_);
    // Zero bytes is what a file holds that was created but never written, so there is nothing to
    // keep and no reason to warn.
    writeAll(file(), "");
    wb::LogCapture capture;
    auto store = wb::SettingsStore::open(folder_);
    EXPECT_FALSE(store->openWarning());
    EXPECT_TRUE(damagedFiles().empty());
    store->setInt("Lauched", 1);
    EXPECT_TRUE(store->save());
    EXPECT_EQ(wb::SettingsStore::open(folder_)->getInt("Lauched"), 1);
}

TEST_F(SettingsStoreTest, SecondDamageGetsItsOwnName) {
    fs::create_directories(folder_);
    for (int i = 0; i < 2; ++i) {
        writeAll(file(), "not a database " + std::to_string(i));
        wb::LogCapture capture;
        auto store = wb::SettingsStore::open(folder_);
        EXPECT_TRUE(store->openWarning());
        store.reset();
        // Removes the fresh store made by this round, so the next one again starts from nothing
        // but a bad file.
        fs::remove(file());
    }
    // Two files mean that the second did not replace the first, even though the rounds follow each
    // other at once.
    EXPECT_EQ(damagedFiles().size(), 2u);
}

// Damage that the checks on open cannot see: the file is ruined behind the open store's back. The save that
// runs into it sets the file aside and writes everything held in memory to a fresh one.
TEST_F(SettingsStoreTest, DamageFoundWhileSavingLosesNothing) {
    writeBigStore(folder_);
    auto store = wb::SettingsStore::open(folder_);
    ASSERT_FALSE(store->openWarning());
    ASSERT_EQ(store->getString("Level.299"), std::string(100, 'x'));

    // Another writer makes the store drop its page cache; then the pages on disk are overwritten.
    sqlite3* other = nullptr;
    // A direct connection that goes around the store, so the store learns of the change from the
    // file alone.
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "INSERT INTO settings VALUES('external', 0, 1)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        // Covers everything after the first 4096 bytes and keeps the length: a file of 40960 bytes
        // would get 36864 bytes of filler.
        f << std::string(fs::file_size(file()) - 4096, '\x5a');
    }

    wb::LogCapture capture;
    store->setInt("Gems", 7);
    // The save itself must succeed, although it meets the damage on the way; the log is where the
    // damage shows.
    EXPECT_TRUE(store->save()) << capture.text();
    EXPECT_TRUE(capture.contains("damaged")) << capture.text();
    sqlite3_close(other);
    EXPECT_EQ(damagedFiles().size(), 1u);
    store.reset();

    store = wb::SettingsStore::open(folder_);
    EXPECT_FALSE(store->openWarning());
    EXPECT_EQ(store->getInt("Gems"), 7);
    for (int i = 0; i < 300; ++i) {
        // Just Gems was changed in this session, so these 300 values can come back only if the
        // store writes out all it had loaded and not merely the changes.
        ASSERT_EQ(store->getString("Level." + std::to_string(i)), std::string(100, 'x')) << i;
    }
}

// A folder that cannot be created (a file stands in the way; root ignores permission bits, this it cannot).
TEST_F(SettingsStoreTest, UnusableFolderIsReportedAndSavingRetriesLater) {
    fs::create_directories(folder_);
    const fs::path blocker = folder_ / "blocker";
    writeAll(blocker, "a file, not a folder");
    // A path below a regular file: creating this folder fails for every user.
    const fs::path inner = blocker / "wumbleton";

    wb::LogCapture capture;
    auto store = wb::SettingsStore::open(inner);
    // Opening never hands back null here; the caller gets a store that works in memory.
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(countLines(capture.text(), "error: settings store"), 1) << capture.text();
    EXPECT_TRUE(capture.contains("cannot create the folder")) << capture.text();

    store->setInt("Lifes", 3);
    EXPECT_EQ(store->getInt("Lifes"), 3);  // still works in memory
    EXPECT_FALSE(store->save());
    store->setInt("Gems", 10);
    EXPECT_FALSE(store->save());
    EXPECT_EQ(countLines(capture.text(), "error: settings store"), 1) << "the same failure is reported once";

    fs::remove(blocker);
    // Nothing is reopened by the test: save() itself has to create the folder and the file and
    // then write both pending values.
    EXPECT_TRUE(store->save());
    // The recovery is logged as well, to close the error reported earlier.
    EXPECT_TRUE(capture.contains("saving works again"));
    store.reset();
    store = wb::SettingsStore::open(inner);
    EXPECT_EQ(store->getInt("Lifes"), 3);
    EXPECT_EQ(store->getInt("Gems"), 10);
}

// A store that is only out of reach is never called damaged: it is loaded read-only when it can be read,
// left untouched when it cannot, never set aside, and said so once with its path.
TEST_F(SettingsStoreTest, AStoreOutOfReachIsNotDamage) {
    using Mode = wb::test::RefusingDisk::Mode;
    using Access = wb::SettingsStore::Access;
    struct Case {
        const char* name;
        Mode mode;
        bool folderInPlace;  // a folder stands where the file should be
        bool loaded;         // the player's progress is there to play with
        // The access states accepted after opening. A full disk may show up while opening or not
        // until the first save, so two are allowed there.
        std::vector<Access> access;
        // Text the warning must contain; null means that the case makes no demand on it.
        const char* warning;
    } cases[] = {
        {"no permission to open", Mode::unreadable, false, false, {Access::unreadable}, "cannot be read"},
        {"a folder in its place", Mode::none, true, false, {Access::unreadable}, "cannot be read"},
        {"read-only file system", Mode::readOnly, false, true, {Access::readOnly}, "can be read but not written"},
        {"full disk", Mode::full, false, true, {Access::readWrite, Access::readOnly}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        if (c.folderInPlace) {
            // Creates a folder named settings.db, which SQLite cannot open as a file.
            fs::create_directories(file());
        } else {
            auto store = wb::SettingsStore::open(folder_);
            store->setInt("Gems", 7);
            store->setInt("Level.001.StarsCount", 3);
            // The progress is written through the real file layer, before the disk starts to
            // refuse.
            ASSERT_TRUE(store->save());
        }
        wb::LogCapture capture;
        {
            // The inner block ends the store first and the disk second, so even the store's last
            // attempt to save runs against the refusing disk.
            wb::test::RefusingDisk disk(c.mode);
            auto store = wb::SettingsStore::open(folder_);
            EXPECT_NE(std::find(c.access.begin(), c.access.end(), store->access()), c.access.end())
                << static_cast<int>(store->access());
            // Without a readable file the keys are missing and the default 0 comes back.
            EXPECT_EQ(store->getInt("Gems"), c.loaded ? 7 : 0);
            EXPECT_EQ(store->getInt("Level.001.StarsCount"), c.loaded ? 3 : 0);
            if (c.warning) {
                ASSERT_TRUE(store->openWarning());
                EXPECT_NE(store->openWarning()->find(c.warning), std::string::npos) << *store->openWarning();
                EXPECT_NE(store->openWarning()->find(file().string()), std::string::npos) << "says where";
            }
            store->setInt("Gems", 9);
            EXPECT_FALSE(store->save());
            // Another change and another failed save: together with the opening that makes up to
            // three failures, but one logged error line.
            store->setInt("Gems", 10);
            EXPECT_FALSE(store->save());
            EXPECT_FALSE(store->saveError().empty());
            EXPECT_TRUE(store->hasUnsavedChanges());
            EXPECT_EQ(countLines(capture.text(), "error: settings store"), 1) << capture.text();
        }
        EXPECT_TRUE(damagedFiles().empty()) << "nothing is set aside";
        EXPECT_FALSE(capture.contains("damaged")) << capture.text();
        if (c.folderInPlace) {
            EXPECT_TRUE(fs::is_directory(file()));
        } else {
            // Opened through the real layer again: the refused session must have left the saved
            // stars as they were.
            auto again = wb::SettingsStore::open(folder_);
            EXPECT_FALSE(again->openWarning());
            EXPECT_EQ(again->getInt("Level.001.StarsCount"), 3) << "the progress on disk is whole";
        }
    }
}

// A read-only session saves once the disk takes writes again.
TEST_F(SettingsStoreTest, AReadOnlySessionSavesWhenTheDiskAllowsIt) {
    wb::SettingsStore::open(folder_)->setInt("Gems", 7);
    wb::test::RefusingDisk disk(wb::test::RefusingDisk::Mode::readOnly);
    auto store = wb::SettingsStore::open(folder_);
    ASSERT_EQ(store->access(), wb::SettingsStore::Access::readOnly);
    store->setInt("Gems", 8);
    EXPECT_FALSE(store->save());
    // The file already open was opened read-only and stays so, which means save() must open it
    // anew to get write access.
    disk.setMode(wb::test::RefusingDisk::Mode::none);
    EXPECT_TRUE(store->save());
    EXPECT_EQ(store->access(), wb::SettingsStore::Access::readWrite);
    store.reset();
    EXPECT_EQ(wb::SettingsStore::open(folder_)->getInt("Gems"), 8);
}

// Two copies of the game on one file, both started from the same values: counters add up and best results
// keep the higher value, whichever copy saves last; a plain value is the last one saved.
TEST_F(SettingsStoreTest, TwoCopiesOnOneFileKeepEachOthersChanges) {
    // The full int range, which for these small numbers means no bound at all.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        std::function<void(wb::SettingsStore&)> first, second;
        // Both copies start from 10. That gives 10 + 5 - 3 = 12, 10 + 5 + 5 + 1 = 21 and 10 - 4 -
        // 4 = 2; with bounds 0 to 10, 10 - 8 = 2 and then 2 - 8 = -6, held at 0. For bests, 90
        // beats 40, while 3 and 5 both lose to the 10 already there.
        int expected;
    } cases[] = {
        {"gems add up", [](auto& s) { s.addInt("k", 5, lo, hi); }, [](auto& s) { s.addInt("k", -3, lo, hi); }, 12},
        {"several changes before a save",
         [](auto& s) {
             s.addInt("k", 5, lo, hi);
             s.addInt("k", 5, lo, hi);
         },
         [](auto& s) { s.addInt("k", 1, lo, hi); }, 21},
        {"both spend", [](auto& s) { s.addInt("k", -4, 0, 10); }, [](auto& s) { s.addInt("k", -4, 0, 10); }, 2},
        {"kept within bounds", [](auto& s) { s.addInt("k", -8, 0, 10); }, [](auto& s) { s.addInt("k", -8, 0, 10); },
         0},
        {"the higher best wins when the lower saves last", [](auto& s) { s.raiseInt("k", 90); },
         [](auto& s) { s.raiseInt("k", 40); }, 90},
        {"a best never goes down", [](auto& s) { s.raiseInt("k", 3); }, [](auto& s) { s.raiseInt("k", 5); }, 10},
        {"a plain value is the last saved", [](auto& s) { s.setInt("k", 1); }, [](auto& s) { s.setInt("k", 2); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        wb::SettingsStore::open(folder_)->setInt("k", 10);
        // Both copies are opened before either changes anything, so the second one holds an
        // outdated 10 when it saves.
        auto a = wb::SettingsStore::open(folder_);
        auto b = wb::SettingsStore::open(folder_);
        c.first(*a);
        c.second(*b);
        ASSERT_TRUE(a->save());
        ASSERT_TRUE(b->save());
        EXPECT_EQ(b->getInt("k"), c.expected) << "the copy that saved last sees the file's value";
        // Copy a has not seen b's save, so closing it must not write its own value back: in the
        // first case that would turn 12 into 15.
        a.reset();
        b.reset();
        EXPECT_EQ(wb::SettingsStore::open(folder_)->getInt("k"), c.expected);
    }
}

// A counter change that the disk refused is saved later against what the file holds then.
TEST_F(SettingsStoreTest, ACounterChangeRefusedByAFullDiskIsSavedLater) {
    wb::SettingsStore::open(folder_)->setInt("Gems", 10);
    wb::test::RefusingDisk disk(wb::test::RefusingDisk::Mode::none);
    auto store = wb::SettingsStore::open(folder_);
    // Switched after opening, so the store has loaded 10 with full access and meets the full disk
    // when it saves.
    disk.setMode(wb::test::RefusingDisk::Mode::full);
    store->addInt("Gems", 5, 0, 1000);
    EXPECT_FALSE(store->save());
    EXPECT_EQ(store->unsavedKeys(), std::vector<std::string>{"Gems"});
    disk.setMode(wb::test::RefusingDisk::Mode::none);
    // Another store adds 100 while the first still has its +5 waiting; the file now holds 110.
    wb::SettingsStore::open(folder_)->addInt("Gems", 100, 0, 1000);
    EXPECT_TRUE(store->save());
    // 110 + 5 = 115. Had the waiting change been kept as the total 15, the other store's 100 would
    // be lost.
    EXPECT_EQ(store->getInt("Gems"), 115);
    EXPECT_FALSE(store->hasUnsavedChanges());
}

// Changes the disk refused are tried once more at the end; what still fails is named, with the file.
TEST_F(SettingsStoreTest, AtExitWhatCouldNotBeSavedIsSaid) {
    wb::SettingsStore::open(folder_)->setInt("Gems", 10);
    wb::test::RefusingDisk disk(wb::test::RefusingDisk::Mode::none);
    auto store = wb::SettingsStore::open(folder_);
    // An empty result means nothing was lost, so the caller has no message to show.
    EXPECT_EQ(store->saveAtExit(), std::nullopt) << "nothing waits";

    disk.setMode(wb::test::RefusingDisk::Mode::full);
    store->setInt("Level.004.StarsCount", 2);
    // Two kinds of change wait here, a plain value and a counter step; the message must name both
    // keys.
    store->addInt("Gems", 3, 0, 100);
    EXPECT_FALSE(store->save());
    wb::LogCapture capture;
    std::optional<std::string> lost = store->saveAtExit();
    ASSERT_TRUE(lost);
    for (const std::string& piece : {std::string("\"Gems\""), std::string("\"Level.004.StarsCount\""),
                                    file().string(), std::string("could not be saved")})
        EXPECT_NE(lost->find(piece), std::string::npos) << piece << " in " << *lost;
    // The returned text is also logged as an error, word for word.
    EXPECT_TRUE(capture.contains("error: " + *lost)) << capture.text();

    // The disk has room again by the end: the retry saves it all.
    store->setInt("Score4", 900);
    disk.setMode(wb::test::RefusingDisk::Mode::none);
    EXPECT_EQ(store->saveAtExit(), std::nullopt);
    store.reset();
    auto again = wb::SettingsStore::open(folder_);
    // 10 + 3 = 13: the step survived two failed saves and was applied once.
    EXPECT_EQ(again->getInt("Gems"), 13);
    EXPECT_EQ(again->getInt("Score4"), 900);
}

TEST_F(SettingsStoreTest, DefaultFolderFollowsXdgDataHome) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied before the first setenv, which may invalidate the pointers getenv returned.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(wb::SettingsStore::defaultFolder(), fs::path("/data/home/wumbleton"));
    // A relative path is ignored, as if the variable were not set, and the folder under HOME is
    // used instead.
    setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
    EXPECT_EQ(wb::SettingsStore::defaultFolder(), fs::path("/home/player/.local/share/wumbleton"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(wb::SettingsStore::defaultFolder(), fs::path("/home/player/.local/share/wumbleton"));

    // A variable that was not set before is removed again rather than set to empty, so later tests
    // in this process see the environment as it was.
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
