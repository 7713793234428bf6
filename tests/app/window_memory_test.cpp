// The window's size, full-screen state and display remembered across runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/window_memory.h"
#include "game/progress/profile_keys.h"

namespace {

namespace fs = std::filesystem;
using wb::app::Options;

// Gives each test a settings store in a folder of its own. The store sits behind a pointer so that
// a test can close it and open the folder again, or hand the folder to a game process in between.
class WindowMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("wb-window-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Settings left in the folder could, for instance, make the first rememberWindow of a test
        // find nothing changed.
        fs::remove_all(folder);
        store = wb::SettingsStore::open(folder);
    }
    void TearDown() override {
        // The store is closed first, so that none is open on a folder already deleted.
        store.reset();
        fs::remove_all(folder);
    }
    static Options parse(std::vector<std::string> args) {
        auto r = wb::app::parseOptions(args);
        // ASSERT needs a void function, so a parse error is recorded here and the options are
        // returned all the same.
        EXPECT_EQ(r.error, "");
        return r.options;
    }
    fs::path folder;
    std::unique_ptr<wb::SettingsStore> store;
};

TEST_F(WindowMemoryTest, TheRememberedWindowOpensUnlessTheCommandLineSaysOtherwise) {
    struct Case {
        const char* what;
        int storedW, storedH, storedFull;  // -1: not stored
        std::vector<std::string> args;
        int w, h;
        bool full;
        int storedDisplay = -100;  // -100: not stored
        int display = -1;
    };
    const Case cases[] = {
        {"nothing stored", -1, -1, -1, {}, 540, 960, false},
        {"a remembered size", 720, 1280, 0, {}, 720, 1280, false},
        {"remembered full screen", 720, 1280, 1, {}, 720, 1280, true},
        {"--size wins over the remembered window", 720, 1280, 1, {"--size", "300x600"}, 300, 600, false, 1, -1},
        {"headless ignores it", 720, 1280, 1, {"--headless"}, 540, 960, false, 1, -1},
        {"a size too small", 20, 30, 0, {}, 540, 960, false},
        {"a size too large", 9000, 1280, 0, {}, 540, 960, false},
        {"a height missing", 720, -1, 0, {}, 540, 960, false},
        {"the second display", 720, 1280, 0, {}, 720, 1280, false, 1, 1},
        {"the first display", 720, 1280, 0, {}, 720, 1280, false, 0, 0},
        {"a display index below 0", 720, 1280, 0, {}, 720, 1280, false, -2, -1},
        {"a display index out of range", 720, 1280, 0, {}, 720, 1280, false, 5000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store->deleteAll();
        if (c.storedW >= 0) store->setInt(wb::keys::WindowWidth, c.storedW);
        if (c.storedH >= 0) store->setInt(wb::keys::WindowHeight, c.storedH);
        if (c.storedFull >= 0) store->setInt(wb::keys::FullScreen, c.storedFull);
        if (c.storedDisplay != -100) store->setInt(wb::keys::WindowDisplay, c.storedDisplay);
        const wb::GraphicsOptions go = wb::app::windowOptions(parse(c.args), *store);
        EXPECT_EQ(go.width, c.w);
        EXPECT_EQ(go.height, c.h);
        EXPECT_EQ(go.fullscreen, c.full);
        EXPECT_EQ(go.display, c.display);
    }
}

TEST_F(WindowMemoryTest, TheWindowIsStoredWhenItChangedAndOnlyByAnOrdinaryRun) {
    const Options plain = parse({});
    EXPECT_TRUE(wb::app::rememberWindow(*store, plain, {600, 900, false}));
    EXPECT_FALSE(wb::app::rememberWindow(*store, plain, {600, 900, false})) << "unchanged: nothing written";
    EXPECT_TRUE(wb::app::rememberWindow(*store, plain, {600, 900, true}));
    EXPECT_EQ(store->getInt(wb::keys::FullScreen), 1);
    EXPECT_FALSE(wb::app::rememberWindow(*store, parse({"--size", "300x600"}), {300, 600, false}));
    EXPECT_FALSE(wb::app::rememberWindow(*store, parse({"--headless"}), {540, 960, false}));
    EXPECT_TRUE(wb::app::rememberWindow(*store, plain, {0, 0, false})) << "an unknown size keeps the stored one";
    EXPECT_EQ(store->getInt(wb::keys::WindowWidth), 600);
    EXPECT_EQ(store->getInt(wb::keys::WindowHeight), 900);
    EXPECT_EQ(store->getInt(wb::keys::FullScreen), 0);
    // Moved to another display, and back.
    EXPECT_TRUE(wb::app::rememberWindow(*store, plain, {600, 900, false, 1}));
    EXPECT_EQ(store->getInt(wb::keys::WindowDisplay), 1);
    EXPECT_FALSE(wb::app::rememberWindow(*store, plain, {600, 900, false, 1}));
    EXPECT_TRUE(wb::app::rememberWindow(*store, plain, {600, 900, false, 0}));
    EXPECT_EQ(store->getInt(wb::keys::WindowDisplay), 0);
    EXPECT_FALSE(wb::app::rememberWindow(*store, plain, {600, 900, false, -1})) << "an unknown display changes nothing";
    store.reset();
    store = wb::SettingsStore::open(folder);
    EXPECT_EQ(store->getInt(wb::keys::WindowWidth), 600) << "saved";
}

// PNG width and height from its header.
std::pair<int, int> pngSize(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    unsigned char b[24] = {};
    in.read(reinterpret_cast<char*>(b), 24);
    // A short read sets the fail bit just as a file that did not open does, so both give (0, 0).
    if (!in) return {0, 0};
    // The bytes are unsigned and promote to int without sign extension. A width of 360 is stored
    // as 0, 0, 1, 104, which is 256 + 104.
    auto be32 = [&b](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    return {be32(16), be32(20)};
}

TEST_F(WindowMemoryTest, TheGameOpensItsWindowAsItWasLeft) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for a window";
    store->setInt(wb::keys::Lauched, 1);
    store->setInt(wb::keys::WindowWidth, 360);
    store->setInt(wb::keys::WindowHeight, 640);
    store->save();
    store.reset();
    const fs::path shot = folder / "shot.png";
    auto runGame = [&](const std::string& extra) {
        // The GL driver a window loads keeps allocations past exit (in a module unloaded by then, so no
        // suppression can name it): leaks are not looked for in these windowed runs.
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + WB_GAME_BINARY + "' --frames 3 --data-dir '" + folder.string() +
                                "' --screenshot '" + shot.string() + "' " + extra + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(runGame(""), 0);
    EXPECT_EQ(pngSize(shot), std::make_pair(360, 640)) << "the remembered size";
    ASSERT_EQ(runGame("--size 270x480"), 0);
    EXPECT_EQ(pngSize(shot), std::make_pair(270, 480)) << "--size for one run";
    store = wb::SettingsStore::open(folder);
    EXPECT_EQ(store->getInt(wb::keys::WindowWidth), 360) << "which did not change the remembered size";
    store->setInt(wb::keys::FullScreen, 1);
    store->save();
    store.reset();
    ASSERT_EQ(runGame(""), 0);
    const auto full = pngSize(shot);
    EXPECT_GT(full.first * full.second, 360 * 640) << "full screen is the display's size";
    store = wb::SettingsStore::open(folder);
    EXPECT_EQ(store->getInt(wb::keys::FullScreen), 1);
    EXPECT_EQ(store->getInt(wb::keys::WindowWidth), 360) << "full screen keeps the size to come back to";

    // A display that is gone (one of two, unplugged since): the window opens on the first, at its size.
    store->setInt(wb::keys::FullScreen, 0);
    store->setInt(wb::keys::WindowDisplay, 3);
    store->save();
    store.reset();
    ASSERT_EQ(runGame(""), 0);
    EXPECT_EQ(pngSize(shot), std::make_pair(360, 640));
    store = wb::SettingsStore::open(folder);
    EXPECT_EQ(store->getInt(wb::keys::WindowDisplay), 0) << "where it opened";
}

}  // namespace
