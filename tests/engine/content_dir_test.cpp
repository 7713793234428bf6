// Where the game finds its content: the named folder, the installed share folder, or the build's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/resources.h"

namespace {

namespace fs = std::filesystem;

TEST(ContentDir, NamedThenInstalledThenTheBuildsOwn) {
    const fs::path root = fs::temp_directory_path() / ("wb-content-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "usr/bin");
    fs::create_directories(root / "usr/share/wumbleton/Levels");
    fs::create_directories(root / "bare/bin");
    fs::create_directories(root / "bare/share/wumbleton");  // no levels in it: not a content folder
    const fs::path built = "/src/content";
    struct Case {
        const char* what;
        std::string env;
        fs::path exe;
        fs::path expected;
    };
    const Case cases[] = {
        {"named by the environment", "/elsewhere", root / "usr/bin/wumbleton", "/elsewhere"},
        {"installed beside the executable", "", root / "usr/bin/wumbleton", root / "usr/share/wumbleton"},
        {"a share folder without levels", "", root / "bare/bin/wumbleton", built},
        {"a build tree", "", root / "build/app/wumbleton", built},
        {"the executable unknown", "", fs::path(), built},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wb::Resources::chooseContentDir(c.env, c.exe, built), c.expected) << c.what;
    }
    fs::remove_all(root);
}

}  // namespace
