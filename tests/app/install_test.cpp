// `cmake --install` into a temporary prefix: the game, its content, the desktop entry, the AppStream data and
// the icons land in their usual places, and the installed game plays from the installed content. The AppStream
// data itself: valid, its screenshots at hand, its release the one being built.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged, as binary mode does no newline translation. A file that cannot be
// opened gives an empty string, so a missing icon or log shows up as a failed expectation rather
// than an exception.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Width and height from a PNG's header, or (0, 0) when the file is no PNG.
std::pair<int, int> pngSize(const fs::path& p) {
    const std::string b = readFile(p);
    // A PNG starts with an 8-byte signature, then 4 length bytes and the chunk type at offset 12.
    // Width and height fill bytes 16 to 23, hence the minimum of 24, which also keeps be32 inside
    // the string.
    if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto be32 = [&b](std::size_t at) {
        // Plain char may be signed, so a byte of 0x80 or more would be sign-extended and its high
        // bits would spoil the OR. Bytes 0, 0, 2, 0 give 2 << 8 = 512.
        return (static_cast<unsigned char>(b[at]) << 24) | (static_cast<unsigned char>(b[at + 1]) << 16) |
               (static_cast<unsigned char>(b[at + 2]) << 8) | static_cast<unsigned char>(b[at + 3]);
    };
    return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

// Runs a shell command; its exit status, with stdout in `out`.
int run(const std::string& command, std::string& out) {
    out.clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    // A shell ended by a signal has no exit status; -1 lies outside 0 to 255 and so cannot pass
    // for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes stop the shell from splitting the path at spaces or expanding `$` in it.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives the test an empty folder named after the process, so that test processes running side by
// side stay apart. The install goes to `prefix` below it, the player data and the log beside that,
// and one remove_all clears them together.
class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("wb-install-" + std::to_string(getpid()));
        // Files left under the same process id would let the existence checks pass without an
        // install.
        fs::remove_all(root_);
        fs::create_directories(root_);
        prefix = root_ / "prefix";
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path prefix;
    fs::path root_;
};

TEST_F(InstallTest, EverythingLandsInItsPlaceAndTheInstalledGameReadsItsOwnContent) {
    std::string out;
    ASSERT_EQ(run(std::string("'") + WB_CMAKE_COMMAND + "' --install " + quoted(WB_BUILD_ROOT) + " --prefix " +
                      quoted(prefix) + " 2>&1",
                  out),
              0)
        << out;

    const fs::path share = prefix / "share";
    for (const fs::path& f : {prefix / "bin" / "wumbleton", prefix / "sbin" / "wumbleton-server",
                              share / "applications" / "wumbleton.desktop",
                              share / "metainfo" / "org.wumbleton.Wumbleton.metainfo.xml",
                              share / "icons/hicolor/scalable/apps/wumbleton.svg", share / "wumbleton/Levels/1.txt",
                              share / "wumbleton/settings.json", share / "wumbleton/items.json",
                              share / "wumbleton/sounds/music_level.wav", share / "wumbleton/art"}) {
        EXPECT_TRUE(fs::exists(f)) << f;
    }
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(share / "icons/hicolor" / dir / "apps/wumbleton.png"), std::make_pair(size, size)) << dir;
    }

    const std::string entry = readFile(share / "applications/wumbleton.desktop");
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Wumbleton\n", "\nExec=wumbleton\n",
                             "\nIcon=wumbleton\n", "\nTerminal=false\n"}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    EXPECT_NE(entry.find("\nCategories=Game;"), std::string::npos);
    if (run("command -v desktop-file-validate >/dev/null 2>&1", out) == 0) {
        EXPECT_EQ(run("desktop-file-validate " + quoted(share / "applications/wumbleton.desktop") + " 2>&1", out), 0)
            << out;
    }

    if (run("command -v appstreamcli >/dev/null 2>&1", out) == 0) {
        EXPECT_EQ(run("appstreamcli validate --no-net " + quoted(share / "metainfo/org.wumbleton.Wumbleton.metainfo.xml") +
                          " 2>&1",
                      out),
                  0)
            << out;
    }

    // The installed level 1 becomes a field of its own; the installed game, started from elsewhere with no
    // content folder named, must build exactly that field.
    std::ofstream(share / "wumbleton/Levels/1.txt", std::ios::trunc)
        << "MODE 0\nSIZE 11/2\nLIMIT 0/20\nCOLOR LIMIT 3\nSTARS 100/200/300\nPOWERUPS 0/0/0/0\n"
           "1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 0 2 0 0 0 0 0\n";
    const fs::path data = root_ / "data";
    const std::string command = "cd " + quoted(root_) + " && env -u WUMBLETON_CONTENT " +
                                quoted(prefix / "bin/wumbleton") + " --headless --frames 90 --level 1 --data-dir " +
                                quoted(data) + " --dump-state 2>" + quoted(root_ / "log.txt");
    ASSERT_EQ(run(command, out), 0) << readFile(root_ / "log.txt");
    const std::string log = readFile(root_ / "log.txt");
    EXPECT_NE(log.find("content from " + (share / "wumbleton").string()), std::string::npos) << log;
    const auto line = out.substr(out.rfind('{', out.find("\"cells\"")));
    const nlohmann::json state = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(state.is_discarded()) << out;
    ASSERT_TRUE(state.contains("cells")) << out;
    int firstRow = 0, second = 0;
    for (const auto& c : state["cells"]) {
        firstRow += c.value("row", -1) == 0 && c.value("code", -1) == 1;
        second += c.value("row", -1) == 1 && c.value("col", -1) == 5 && c.value("code", -1) == 2;
    }
    EXPECT_EQ(state["cells"].size(), 12u) << out;
    EXPECT_EQ(firstRow, 11) << out;
    EXPECT_EQ(second, 1) << out;
}

// The value of each `attribute="..."` in `tag`.
std::string attribute(const std::string& tag, const std::string& name) {
    const std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const std::size_t from = at + name.size() + 3;
    return tag.substr(from, tag.find('"', from) - from);
}

// Every opening tag `<name ...>` of `xml`, whole, with the text up to the next tag.
std::vector<std::pair<std::string, std::string>> elements(const std::string& xml, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        const char next = xml[at + name.size() + 1];
        if (next != ' ' && next != '>') continue;
        const std::size_t end = xml.find('>', at);
        const std::size_t textEnd = xml.find('<', end);
        found.emplace_back(xml.substr(at, end - at + 1), xml.substr(end + 1, textEnd - end - 1));
    }
    return found;
}

TEST(MetainfoTest, ValidNamesTheDesktopEntryShowsShotsThatExistAndListsThisRelease) {
    const fs::path desktop = fs::path(WB_SOURCE_ROOT) / "app/desktop";
    const fs::path file = desktop / "org.wumbleton.Wumbleton.metainfo.xml";
    const std::string xml = readFile(file);
    ASSERT_FALSE(xml.empty()) << file;
    std::string out;
    if (run("command -v appstreamcli >/dev/null 2>&1", out) == 0) {
        EXPECT_EQ(run("appstreamcli validate --no-net " + quoted(file) + " 2>&1", out), 0) << out;
    }

    const auto launchable = elements(xml, "launchable");
    ASSERT_EQ(launchable.size(), 1u);
    EXPECT_TRUE(fs::exists(desktop / launchable[0].second)) << launchable[0].second;

    std::vector<std::string> controls;
    for (const auto& [tag, text] : elements(xml, "control")) controls.push_back(text);
    EXPECT_EQ(controls, (std::vector<std::string>{"pointing", "keyboard", "gamepad", "touch"}));

    // Each screenshot is one of the pictures kept beside the entry, at the size it claims.
    const auto images = elements(xml, "image");
    ASSERT_GE(images.size(), 2u);
    for (const auto& [tag, url] : images) {
        const fs::path shot = desktop / "screenshots" / fs::path(url).filename();
        const auto [w, h] = pngSize(shot);
        EXPECT_GT(w, 0) << shot;
        EXPECT_EQ(std::to_string(w), attribute(tag, "width")) << shot;
        EXPECT_EQ(std::to_string(h), attribute(tag, "height")) << shot;
    }

    // The newest release listed is the version being built, and the Debian package's.
    const auto releases = elements(xml, "release");
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(attribute(releases[0].first, "version"), WB_PROJECT_VERSION);
    const std::string changelog = readFile(fs::path(WB_SOURCE_ROOT) / "debian/changelog");
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')).find(std::string("wumbleton (") + WB_PROJECT_VERSION + ")"), 0u)
        << changelog.substr(0, changelog.find('\n'));
}

// The Debian package builds with the tests and benchmarks off: every library the game and the server need
// (a -dev package of deps.txt) must be among its build dependencies, or the package stops building.
TEST(DebianPackageTest, BuildsWithEveryLibraryTheBuildNeeds) {
    const std::string control = readFile(fs::path(WB_SOURCE_ROOT) / "debian/control");
    const std::size_t from = control.find("\nBuild-Depends:");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = control.find("\nStandards-Version:", from);
    const std::string buildDepends = control.substr(from, to - from);
    std::istringstream deps(readFile(fs::path(WB_SOURCE_ROOT) / "deps.txt"));
    const std::vector<std::string> testsOnly = {"libgtest-dev", "libgmock-dev", "libbenchmark-dev"};
    int libraries = 0;
    for (std::string line; std::getline(deps, line);) {
        if (line.empty() || line[0] == '#' || !line.ends_with("-dev")) continue;
        if (std::find(testsOnly.begin(), testsOnly.end(), line) != testsOnly.end()) continue;
        ++libraries;
        EXPECT_NE(buildDepends.find(" " + line + ","), std::string::npos) << line << " is not a build dependency";
    }
    EXPECT_GE(libraries, 8);
}

}  // namespace
