// The bot: it plays shipped levels, records and replays them identically, and refuses broken recordings.
#include "tools/bot/bot.h"

#include "engine/input.h"
#include "game/rules/rules_version.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <limits>

#include <filesystem>
#include <fstream>

namespace {

using wb::bot::Recording;

// Either outcome passes, since the test asks only that the level ends within 36000 frames without
// an error. The move count has to stay within the level's own limit.
TEST(Bot, PlaysALevelToItsEnd) {
    wb::bot::BotResult r = wb::bot::runAutoplay(2, 5, 60 * 60 * 10);
    EXPECT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.result == "won" || r.result == "lost") << r.result;
    EXPECT_GE(r.shots, 1);
    EXPECT_LE(r.shots, 25) << "level 2 allows 25 moves";
    EXPECT_GT(r.score, 0);
    const std::string json = r.toJson();
    // Kept in a named string because the key list below holds only its `c_str()` pointer, which
    // must stay valid for the whole loop.
    const std::string shots = "\"shots\":" + std::to_string(r.shots);
    for (const char* key : {"\"level\":2", "\"seed\":5", "\"result\":", shots.c_str(),
                            "\"score\":", "\"stars\":", "\"frames\":", "\"cpu_ms\":"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
}

// A field of scattered colours with a fire bubble low in it and the fire lamp offered: the bot sets the
// fire bubble off and takes the lamp's fire once the lamp is full, and its report counts both.
TEST(Bot, UsesPowerupBubblesAndLampsWhenTheyHelp) {
    // The level is written inline so that its layout is fixed: nine patterned rows, one row with
    // the fire bubble (code 14) in its sixth cell, and eight empty rows make the 18 that SIZE
    // declares. Change the number of rows and SIZE together.
    wb::bot::RunOptions o;
    o.level = 3;
    o.seed = 2;
    o.maxFrames = 60 * 60 * 4;
    std::string rows;
    const char* pattern[] = {"1 2 3 4 1 2 3 4 1 2 3\n", "3 4 1 2 3 4 1 2 3 4 1\n", "2 3 4 1 2 3 4 1 2 3 4\n",
                             "4 1 2 3 4 1 2 3 4 1 2\n"};
    for (int r = 0; r < 9; ++r) rows += pattern[r % 4];
    rows += "3 4 1 2 3 14 1 2 3 4 1\n";
    for (int r = 0; r < 8; ++r) rows += "0 0 0 0 0 0 0 0 0 0 0\n";
    o.levelText = "MODE 0\nSIZE 11/18\nLIMIT 0/40\nCOLOR LIMIT 4\nSTARS 500/1500/2500\nPOWERUPS 1/0/0/0\n" + rows;
    wb::bot::BotResult r = wb::bot::runGame(o);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_GE(r.powerups, 1) << "the fire bubble was set off; " << r.toJson();
    EXPECT_GE(r.lamps, 1) << "fifteen reds fill the fire lamp in thirty moves; " << r.toJson();
    // The powerups count includes the fires taken from lamps, so the field's own bubble has to add
    // one more: with one lamp used, at least two powerups are expected.
    EXPECT_GE(r.powerups, r.lamps + 1);
    const std::string json = r.toJson();
    EXPECT_NE(json.find("\"powerups\":" + std::to_string(r.powerups)), std::string::npos) << json;
}

// One game is played and recorded, written to a file and read back, then replayed twice from the
// copy that was read. The replays are compared with each other and with the original, so a
// difference points either to play that is not repeatable or to a recording that lacks something.
TEST(Bot, TheSameRecordingPlaysTheSameGameTwice) {
    Recording rec;
    wb::bot::RunOptions o;
    o.level = 3;
    o.seed = 11;
    o.maxFrames = 60 * 40;
    // The run fills `rec` through this pointer, so it must outlive the call.
    o.record = &rec;
    wb::bot::BotResult played = wb::bot::runGame(o);
    ASSERT_TRUE(played.error.empty()) << played.error;
    // A recording with hardly any input would make the comparisons below pass without proving
    // much.
    ASSERT_GE(rec.events.size(), 4u);

    // Through a file, as the command line does it.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("wb_rec_" + std::to_string(::getpid()))).string();
    ASSERT_TRUE(wb::bot::writeRecording(path, rec).ok());
    wb::Result<Recording> back = wb::bot::readRecording(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(back.ok()) << back.error();
    // Compares the whole recording, so anything lost in writing or parsing shows here rather than
    // as a puzzling difference in the replays.
    EXPECT_EQ(*back, rec);

    // The second replay is also drawn, for a screenshot of its last frame: drawing changes nothing.
    const std::string picture = path + ".png";
    wb::bot::BotResult first, second;
    for (wb::bot::BotResult* out : {&first, &second}) {
        wb::bot::RunOptions r;
        // Points into `back`, which has to stay alive until both replays are done. Level and seed
        // are passed on separately, from the recording itself.
        r.replay = &*back;
        r.level = back->level;
        r.seed = back->seed;
        // 3600 frames, more than the 2400 allowed while recording, so the cap cannot cut a replay
        // shorter than the game it repeats.
        r.maxFrames = 60 * 60;
        if (out == &second) r.screenshot = picture;
        *out = wb::bot::runGame(r);
        ASSERT_TRUE(out->error.empty()) << out->error;
    }
    EXPECT_EQ(first.score, second.score);
    EXPECT_EQ(first.fieldState, second.fieldState);
    EXPECT_EQ(first.shots, second.shots);
    EXPECT_EQ(first.score, played.score) << "the replay is the game that was recorded";
    EXPECT_EQ(first.fieldState, played.fieldState);

    // A PNG of the reference size: its header's width and height (big-endian, from byte 16).
    std::ifstream png(picture, std::ios::binary);
    // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then 4 each for width and height.
    unsigned char head[24] = {};
    png.read(reinterpret_cast<char*>(head), sizeof head);
    // Fails for a file that could not be opened and also for one shorter than 24 bytes, because a
    // short read sets the stream's fail state.
    ASSERT_TRUE(png.good()) << "no screenshot at " << picture;
    // Puts the most significant byte first: 1080 is stored as 0, 0, 4, 56, and 4 * 256 + 56 =
    // 1080.
    auto be32 = [&](int at) {
        return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
    };
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ(be32(16), 1080);
    EXPECT_EQ(be32(20), 1920);
    png.close();
    std::filesystem::remove(picture);
}

TEST(Bot, BrokenRecordingsAreRefusedWithTheirLine) {
    const std::string head = "wumbleton-recording 2\nrules 1\ncontent 0123456789abcdef\n";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "empty file"},
        {"hello\n", "not a recording"},
        {"wumbleton-recording 1\nlevel 2\nseed 1\n", "line 1: a recording of an earlier version"},
        {head + "level 2\n", "lacks its level or seed"},
        {"wumbleton-recording 2\nlevel 2\nseed 1\n", "lacks its rules or content"},
        {head + "level 2\nseed 1\ndown 5 10\n", "line 6: bad pointer line"},
        {head + "level 2\nseed 1\ndown 9 1 1\nup 4 1 1\n", "line 7: frame 4 comes before"},
        {head + "level x\nseed 1\n", "line 4: bad level line"},
        {head + "level 2\nseed 1\njump 5 1 1\n", "line 6: unknown line"},
        {head + "level 2\nseed 1\ndown 0 1 1\n", "line 6: bad pointer line"},
        {"wumbleton-recording 2\nrules 0\n", "line 2: bad rules line"},
        {"wumbleton-recording 2\nrules 1\ncontent 0123456789ABCDEF\n", "line 3: bad content line"},
        {"wumbleton-recording 2\nrules 1\ncontent 01234\n", "line 3: bad content line"},
        {head + "level 2\nseed 1\nend 10 drawn 5 1 1\n", "line 6: bad end line"},
        {head + "level 2\nseed 1\nend 10 won 5 4 1\n", "line 6: bad end line"},
        {head + "level 2\nseed 1\ndown 20 1 1\nend 10 won 5 3 1\n", "line 7: the end frame comes before"},
        {head + "level 2\nseed 1\nend 10 won 5 3 1\ndown 20 1 1\n", "line 7: nothing may follow"},
        {head + "level 2\nseed 1\nkey 5 down nokey\n", "line 6: bad key line"},
        {head + "level 2\nseed 1\nkey 5 held space\n", "line 6: bad key line"},
        {head + "level 2\nseed 1\nstick 5 x 1.5\n", "line 6: bad stick line"},
        {head + "level 2\nseed 1\nstick 5 z 0.5\n", "line 6: bad stick line"},
        {head + "level 2\nseed 1\nmove 5 1\n", "line 6: bad pointer line"},
        {head + "level 2\nseed 1\nstrip 481\n", "line 6: bad strip line"},
        {head + "level 2\nseed 1\nstrip -110\n", "line 6: bad strip line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        wb::Result<Recording> r = wb::bot::parseRecording(c.text, "rec.txt");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    }
    EXPECT_FALSE(wb::bot::readRecording("/nonexistent/dir/rec.txt").ok());
    wb::bot::BotCommand cmd;
    cmd.mode = wb::bot::BotCommand::Mode::replay;
    cmd.file = "/nonexistent/dir/rec.txt";
    EXPECT_EQ(wb::bot::runBotCommand(cmd), 1);
}

// Recordings the game itself may write (a bot that never shoots) or that were cut short replay to an end
// (on level 9, which opens no card).
TEST(Bot, RecordingsWithoutShotsOrCutShortReplay) {
    const std::string head = "wumbleton-recording 2\nrules " + std::to_string(wb::kRulesVersion) +
                             "\ncontent " + wb::bot::runAutoplay(9, 4, 1).content + "\nlevel 9\nseed 4\n";
    struct Case {
        const char* name;
        std::string text;
        int shots;
    } cases[] = {
        {"no pointer events", head, 0},
        {"a press never released fires nothing", head + "down 300 540 900\n", 0},
        {"cut after the last line's end", head + "down 300 540 900\nup 306 540 900", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wb::Result<Recording> rec = wb::bot::parseRecording(c.text, "rec.txt");
        ASSERT_TRUE(rec.ok()) << rec.error();
        wb::bot::RunOptions o;
        o.replay = &*rec;
        o.level = rec->level;
        o.seed = rec->seed;
        o.maxFrames = 60 * 20;
        wb::bot::BotResult r = wb::bot::runGame(o);
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(r.shots, c.shots);
    }
    // A recording cut inside its last line is refused with that line.
    wb::Result<Recording> cut = wb::bot::parseRecording(head + "down 30 540", "rec.txt");
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error().find("line 6: bad pointer line"), std::string::npos) << cut.error();
}

// A level that opens a card: the bot closes it with a press on its button that the recording holds, and the
// replay closes it only with that press (a replayer closing it by itself would let a run's own press shoot).
TEST(Bot, ALevelsCardIsClosedByTheRunsOwnPress) {
    constexpr int kCardLevel = 2;
    Recording rec;
    wb::bot::RunOptions o;
    o.level = kCardLevel;
    o.seed = 5;
    o.maxFrames = 60 * 60;
    o.record = &rec;
    const wb::bot::BotResult played = wb::bot::runGame(o);
    ASSERT_TRUE(played.error.empty()) << played.error;
    ASSERT_GE(rec.events.size(), 4u);
    ASSERT_GT(played.shots, 0);
    // The first press and release are on the card's button (centred, in the panel's lower half), one frame
    // apart, before any shot.
    const wb::bot::PointerEvent press = rec.events[0], release = rec.events[1];
    EXPECT_TRUE(press.down);
    EXPECT_FALSE(release.down);
    EXPECT_EQ(release.frame, press.frame + 1);
    EXPECT_NEAR(press.screen.x, 540.f, 1.f);
    EXPECT_GT(press.screen.y, 960.f);

    struct Case {
        const char* name;
        bool withCardPress;
    } cases[] = {{"as recorded", true}, {"without the card's press", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording replay = rec;
        replay.end.reset();
        if (!c.withCardPress) replay.events.erase(replay.events.begin(), replay.events.begin() + 2);
        wb::bot::RunOptions r;
        r.replay = &replay;
        r.level = rec.level;
        r.seed = rec.seed;
        r.maxFrames = rec.end->frames;
        const wb::bot::BotResult again = wb::bot::runGame(r);
        ASSERT_TRUE(again.error.empty()) << again.error;
        if (c.withCardPress) {
            EXPECT_EQ(again.score, played.score);
            EXPECT_EQ(again.shots, played.shots);
            EXPECT_EQ(again.fieldState, played.fieldState);
        } else {
            // The card stays open and holds every later press: nothing is shot.
            EXPECT_EQ(again.shots, 0);
            EXPECT_EQ(again.result, "unfinished");
        }
    }
}

TEST(Bot, EveryKindOfInputIsWrittenAndReadBack) {
    using Kind = wb::bot::PointerEvent::Kind;
    Recording rec;
    rec.level = 3;
    rec.rules = 1;
    rec.content = "00000000000000ff";
    rec.events = {{4, true, {540.25f, 1300.5f}},
                  {5, false, {541.125f, 1299.f}, Kind::move},
                  {9, false, {541.125f, 1299.f}},
                  {20, true, {}, Kind::key, static_cast<int>(wb::Key::padA)},
                  {21, false, {}, Kind::key, static_cast<int>(wb::Key::padA)},
                  {22, false, {-0.40625f, 0.f}, Kind::stick, 0},
                  {22, false, {0.75f, 0.f}, Kind::stick, 1}};
    rec.strip = 110;
    const std::string text = wb::bot::formatRecording(rec);
    EXPECT_NE(text.find("strip 110\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key 20 down pad_a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("stick 22 y 0.75\n"), std::string::npos) << text;
    wb::Result<Recording> back = wb::bot::parseRecording(text, "rec.txt");
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, rec);
}

TEST(Bot, EverySeedCanBeRecordedAndReadBack) {
    for (uint64_t seed : {uint64_t{0}, uint64_t{1} << 63, std::numeric_limits<uint64_t>::max()}) {
        Recording rec;
        rec.level = 3;
        rec.rules = 1;
        rec.content = "00000000000000ff";
        rec.seed = seed;
        wb::Result<Recording> back = wb::bot::parseRecording(wb::bot::formatRecording(rec), "rec.txt");
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->seed, seed);
    }
    for (const char* bad : {"seed 18446744073709551616", "seed -1", "level 0", "level 2147483648"}) {
        SCOPED_TRACE(bad);
        const std::string text =
            std::string("wumbleton-recording 2\nrules 1\ncontent 0123456789abcdef\nlevel 2\nseed 1\n") + bad + "\n";
        EXPECT_FALSE(wb::bot::parseRecording(text, "rec.txt").ok());
    }
}

// A recording says what it was made for and how it ended: a replay on other content or under other rules
// is refused before it plays, and one that ends otherwise than recorded is an error of the command.
TEST(Bot, ARecordingIsReplayedOnlyOnWhatItWasMadeFor) {
    const std::string level =
        "MODE 0\nSIZE 11/12\nLIMIT 0/6\nCOLOR LIMIT 3\nSTARS 100/200/300\n"
        "1 1 2 2 3 3 1 1 2 2 3\n2 2 3 3 1 1 2 2 3 3 1\n3 3 1 1 2 2 3 3 1 1 2\n";
    Recording rec;
    wb::bot::RunOptions o;
    o.levelText = level;
    o.seed = 3;
    o.record = &rec;
    wb::bot::BotResult played = wb::bot::runGame(o);
    ASSERT_TRUE(played.error.empty()) << played.error;
    ASSERT_TRUE(rec.end.has_value());
    EXPECT_EQ(rec.end->score, played.score);
    EXPECT_EQ(rec.end->frames, played.frames);
    EXPECT_EQ(rec.rules, wb::kRulesVersion);
    EXPECT_EQ(rec.content, played.content);

    struct Case {
        const char* name;
        std::string levelText;
        int rules;
        const char* error;
    } cases[] = {
        {"the same level", level, wb::kRulesVersion, ""},
        {"one bubble changed", level.substr(0, level.size() - 2) + "3\n", wb::kRulesVersion, "for other content"},
        {"more moves", "MODE 0\nSIZE 11/12\nLIMIT 0/7\n" + level.substr(level.find("COLOR")), wb::kRulesVersion,
         "for other content"},
        {"other rules", level, wb::kRulesVersion + 1, "under rules version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r = rec;
        r.rules = c.rules;
        wb::bot::RunOptions again;
        again.levelText = c.levelText;
        again.seed = 3;
        again.replay = &r;
        wb::bot::BotResult got = wb::bot::runGame(again);
        if (*c.error == 0) {
            EXPECT_EQ(got.error, "");
            EXPECT_EQ(wb::bot::replayMismatch(r, got), "");
        } else {
            EXPECT_NE(got.error.find(c.error), std::string::npos) << got.error;
            EXPECT_EQ(got.frames, 0u) << "nothing was played";
        }
    }
    // A recording whose end says otherwise than its replay: the difference is named.
    Recording forged = rec;
    forged.end->score += 10;
    forged.end->shots += 1;
    wb::bot::BotResult honest;
    honest.frames = rec.end->frames;
    honest.result = rec.end->result;
    honest.score = rec.end->score;
    honest.stars = rec.end->stars;
    honest.shots = rec.end->shots;
    EXPECT_EQ(wb::bot::replayMismatch(forged, honest),
              "score " + std::to_string(forged.end->score) + " recorded, " + std::to_string(honest.score) +
                  " replayed, shots " + std::to_string(forged.end->shots) + " recorded, " +
                  std::to_string(honest.shots) + " replayed");
}

// Errors that need no play are reported before the level is played: no result line is printed.
TEST(Bot, CommandsThatCannotSucceedStopBeforePlaying) {
    struct Case {
        const char* name;
        wb::bot::BotCommand command;
        const char* message;
    };
    wb::bot::BotCommand record;
    record.mode = wb::bot::BotCommand::Mode::record;
    record.file = "/nonexistent/dir/rec.txt";
    wb::bot::BotCommand missing;
    missing.level = 99999;
    for (const Case& c : {Case{"record to a folder that is not there", record, "record: cannot write"},
                          Case{"a level that does not exist", missing, "level file not found"}}) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(wb::bot::runBotCommand(c.command), 1);
        // Both captures end before the first check, so that failure messages reach the real
        // output.
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(out.find("\"stars\":3"), std::string::npos) << out;
        if (c.command.mode == wb::bot::BotCommand::Mode::record) {
            EXPECT_EQ(out, "") << "nothing was played";
        }
    }
}

// A Round level whose bubbles reach down to the launcher is refused: no shot could ever leave.
TEST(Bot, ARoundFieldMustLeaveTheShootingBandFree) {
    // What counts is the rows that hold bubbles, not the declared size: 70 rows with 10 filled can
    // be played, 70 with 18 filled cannot. Seventeen filled rows are the most that fit.
    struct Case {
        int sizeRows, filledRows;
        bool playable;
    } cases[] = {{17, 17, true}, {70, 10, true}, {18, 18, false}, {70, 70, false}, {70, 18, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeRows) + " rows, " + std::to_string(c.filledRows) + " filled");
        std::string text = "MODE 1\nSIZE 11/" + std::to_string(c.sizeRows) + "\nLIMIT 0/30\nCOLOR LIMIT 3\n";
        for (int r = 0; r < c.filledRows; ++r) text += "1 2 3 1 2 3 1 2 3 1 2\n";
        wb::bot::RunOptions o;
        o.levelText = text;
        o.maxFrames = 60 * 10;
        wb::bot::BotResult r = wb::bot::runGame(o);
        if (c.playable) {
            EXPECT_TRUE(r.error.empty()) << r.error;
            EXPECT_GT(r.shots, 0);
        } else {
            EXPECT_NE(r.error.find("covers the launcher"), std::string::npos) << r.error;
            EXPECT_NE(r.error.find("can hold bubbles in its first 17 rows"), std::string::npos) << r.error;
        }
    }
}

// A bot run killed at any moment leaves nothing of its own in the temporary folder.
TEST(Bot, AKilledRunLeavesNothingBehind) {
    // The child's stderr goes into this pipe, which lets the parent wait for a known point in the
    // run instead of sleeping for a guessed time.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        wb::bot::runAutoplay(2, 5, 60 * 60);
        // Leaves at once, so that the forked copy never returns into the test runner to report
        // results or run the remaining tests.
        _exit(0);
    }
    ::close(pipeFds[1]);
    // Killed while it plays: its store was opened before its engine started, which logs its audio
    // warning.
    std::string log;
    char buf[256];
    // Searches all the text so far, so a word split between two reads is still found, and checks
    // before reading so as not to block once it is there. If the child ends early, `read` returns
    // 0 and the loop stops; that works only because the parent has closed its own write end.
    for (ssize_t n; log.find("audio") == std::string::npos && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        log.append(buf, static_cast<std::size_t>(n));
    ::kill(child, SIGKILL);
    ::close(pipeFds[0]);
    int status = 0;
    // Waits until the child is really gone, so the folder is not listed while it may still be
    // running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process id limits the check to this child's entries, and the closing underscore keeps id
    // 12 from matching 123. Below, `rfind` from position 0 gives 0 only for names that start with
    // this prefix.
    const std::string mine = "wb_bot_" + std::to_string(child) + "_";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        EXPECT_NE(entry.path().filename().string().rfind(mine, 0), 0u) << entry.path();
}

}  // namespace
