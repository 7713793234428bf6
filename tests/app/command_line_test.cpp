// The command line: what the game refuses, and how it says so, before anything is played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/options.h"
#include "tests/app/game_process.h"

namespace wb::test {
namespace {

TEST(CommandLine, AScreenshotIsAPngPicture) {
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {{"shot.png", true}, {"dir/shot.PNG", true}, {"shot.jpg", false}, {"shot", false},
                 {"shot.png.jpeg", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wb::app::ParseResult r = wb::app::parseOptions({"--screenshot", c.name});
        EXPECT_EQ(r.error.empty(), c.accepted) << r.error;
        if (!c.accepted) {
            EXPECT_NE(r.error.find("must end in .png"), std::string::npos) << r.error;
        }
    }
}

// Runs that cannot do what was asked end with an error message and a non-zero exit code, and never report
// a result they did not play.
TEST(CommandLine, RunsThatCannotPlayFailClearly) {
    TempFolder data("refused");
    const std::string dir = "--data-dir=" + data.path.string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::optional<std::string>> env;
        int exitCode;
        const char* message;
    } cases[] = {
        {"no display at all", {dir, "--frames", "2"}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         1, "run with --headless"},
        {"a display that is not there", {dir, "--frames", "2"},
         {{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", std::nullopt}}, 1, "\":4093\" cannot be opened"},
        {"a level past the last level file", {dir, "--headless", "--level", "99999", "--frames", "2"}, {}, 1,
         "Levels/99999: level file not found"},
        {"the bot on a level past the last", {dir, "--autoplay", "--level", "99999"}, {}, 1,
         "level file not found"},
        {"a recording that cannot be written", {dir, "--record", "/nonexistent/dir/rec.txt"}, {}, 1,
         "cannot write the recording"},
        {"a screenshot under another picture type's name", {dir, "--headless", "--screenshot", "x.jpg"}, {}, 2,
         "must end in .png"},
        {"the editor on level zero", {dir, "--headless", "--edit", "0"}, {}, 2, "--edit needs a level number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameRun run = runGame(c.args, c.env);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("\"stars\":3"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("\"result\":\"won\""), std::string::npos) << run.out;
    }
}

// A windowed run on a machine without a sound device: one line of the game's own says so (the sound
// library's own lines are not shown), and the run ends with exit code 0 (under the sanitizers, too: the
// GL driver's leftovers are not the game's leaks).
TEST(CommandLine, AWindowedRunWithoutSoundSaysSoOnceAndEndsCleanly) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs a display (./test runs the tests under a virtual one)";
    TempFolder data("windowed");
    GameRun run = runGame({"--data-dir", data.path.string(), "--level", "1", "--frames", "3"},
                          {{"AUDIODEV", "/nonexistent"}, {"SDL_AUDIODRIVER", "alsa"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.err;
    std::size_t audioLines = 0;
    for (std::size_t at = run.err.find("audio:"); at != std::string::npos; at = run.err.find("audio:", at + 1))
        ++audioLines;
    EXPECT_LE(audioLines, 1u) << run.err;
}

// The state dump counts the frames run, drawn, and marked as changed yet the same picture (not drawn): a
// headless run draws none, a windowed one at least its first and never more than it ran.
TEST(CommandLine, TheStateDumpCountsTheFramesDrawn) {
    const char* display = std::getenv("DISPLAY");
    const bool windowed = display && *display;
    for (bool headless : {true, false}) {
        if (!headless && !windowed) continue;  // ./test runs the tests under a virtual display
        SCOPED_TRACE(headless ? "headless" : "windowed");
        TempFolder data("frames");
        std::vector<std::string> args = {"--data-dir", data.path.string(), "--level", "1", "--frames", "30",
                                         "--dump-state"};
        if (headless) args.push_back("--headless");
        GameRun run = runGame(args, {{"SDL_AUDIODRIVER", "dummy"}});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The dump is the last line out.
        std::string line = run.out.substr(0, run.out.find_last_not_of('\n') + 1);
        line = line.substr(line.find_last_of('\n') + 1);
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(!j.is_discarded() && j.contains("frames")) << run.out;
        const nlohmann::json& f = j["frames"];
        EXPECT_EQ(f.value("run", -1), 30) << run.out;
        const int drawn = f.value("drawn", -1), unchanged = f.value("unchanged", -1);
        if (headless) {
            EXPECT_EQ(drawn, 0) << run.out;
        } else {
            EXPECT_GE(drawn, 1) << run.out;
        }
        EXPECT_GE(unchanged, 0) << run.out;
        EXPECT_LE(drawn + unchanged, 30) << run.out;
    }
}

// A level file with bytes that are not text in its bad token: the state dump and the bot report the error
// as JSON, quoting the bytes escaped.
TEST(CommandLine, ALevelWithBytesThatAreNotTextIsReported) {
    TempFolder content("content");
    const std::filesystem::path real = WB_CONTENT_DIR;
    for (const char* entry : {"items.json", "settings.json", "sounds", "art"})
        std::filesystem::create_symlink(real / entry, content.path / entry);
    std::filesystem::create_directories(content.path / "Levels");
    std::ofstream(content.path / "Levels" / "1.txt", std::ios::binary)
        << "MODE 0\nSIZE 11/10\nLIMIT 0/20\n1 2 \xff\xfe\xc3\n";
    std::ofstream(content.path / "Levels" / "2.txt", std::ios::binary)
        << "MODE 0\nSIZE 11/10\nLIMIT 0/20\n1 " << std::string(39, 'a') << "\xe2\x82\xac\xe2\x82\xac\n";
    TempFolder data("bytes");
    const std::map<std::string, std::optional<std::string>> env{{"WUMBLETON_CONTENT", content.path.string()}};
    for (const char* level : {"1", "2"}) {
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"--headless", "--frames", "3", "--dump-state"},
              std::vector<std::string>{"--autoplay"}}) {
            SCOPED_TRACE(std::string(level) + " " + mode[0]);
            std::vector<std::string> args = mode;
            args.insert(args.end(), {"--level", level, "--data-dir", data.path.string()});
            GameRun run = runGame(args, env);
            EXPECT_EQ(run.signal, 0) << run.err;
            EXPECT_NE(run.exitCode, -1);
            nlohmann::json j = nlohmann::json::parse(run.out, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << run.out;
            ASSERT_TRUE(j.contains("error")) << run.out;
            EXPECT_NE(j["error"].get<std::string>().find(level[0] == '1' ? "\\xff\\xfe\\xc3" : "\xe2\x82\xac..."),
                      std::string::npos)
                << j["error"];
        }
    }
}

}  // namespace
}  // namespace wb::test
