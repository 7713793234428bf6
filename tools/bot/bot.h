#pragma once
// The level bot: plays a level headless from its start (1/60 s frames) by pressing and releasing the
// pointer through engine Input, as a player would, and reports the result. It chooses every shot through
// the game's own aim prediction (DrawLine::computeLine and DrawLine::landingCell): it sweeps the aim
// angle, predicts the landing cell of each line and scores it by the same-colour group the shot would
// join and the bubbles that would drop, with seeded random tie-breaks.
//
// A recording is the list of pointer presses and releases with their frame numbers and screen positions,
// with what it was made for (level, seed, the content's hash, the rules version) and how the run ended.
// The game's only inputs inside a level are the seed, the content and these events: replaying a recording
// plays the same game frame for frame (the game's randomness comes from wb::Random::global(), seeded by
// the session; nothing in a level reads the clock, thread timing or the order of an unordered container).
// The text format is written out in docs/recordings.md.
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/result.h"

namespace wb::bot {

// One change of input, applied at the input stage of frame `frame` (frames counted from 1, the first frame
// after the scene loaded): mostly a pointer press or release in screen pixels (origin top left); a player's
// run also holds the held pointer's moves, keys going down and up, and the stick's position.
struct PointerEvent {
    enum class Kind { pointer, move, key, stick };
    uint64_t frame = 0;
    bool down = false;  // pointer, key: pressed (else released)
    Vec2 screen{};      // pointer, move: where; stick: x is the stick's position
    Kind kind = Kind::pointer;
    int code = 0;  // key: the wb::Key; stick: the wb::Axis
    bool operator==(const PointerEvent&) const = default;
};

// How a recorded run ended, as the bot reported it.
struct RecordedEnd {
    uint64_t frames = 0;
    std::string result;  // "won", "lost" or "unfinished"
    int score = 0;
    int stars = 0;
    int shots = 0;
    bool operator==(const RecordedEnd&) const = default;
};

struct Recording {
    int level = 1;
    uint64_t seed = 1;
    int rules = 0;        // the rules version it was made under (kRulesVersion)
    std::string content;  // contentHash() of what it was made for: 16 hexadecimal digits
    std::vector<PointerEvent> events;
    // The screen's 9:16 viewport in pixels (x, y, w, h) the positions are in: the reference screen, or the
    // window a player's run was played in ("screen X Y W H").
    std::array<float, 4> screen{0.f, 0.f, 1080.f, 1920.f};
    // The strip along the bottom of the screen the level's view was framed above, in reference pixels
    // (game/shared/view_strip.h; "strip N"): a replay frames its camera the same way.
    int strip = 0;
    std::optional<RecordedEnd> end;  // absent in a recording cut short
    bool operator==(const Recording&) const = default;
};

struct BotResult {
    int level = 0;
    uint64_t seed = 0;
    std::string result = "unfinished";  // "won", "lost" or "unfinished"
    int shots = 0;
    int score = 0;
    int stars = 0;
    uint64_t frames = 0;
    double cpuMs = 0.0;              // CPU time of the whole run (thread clock)
    std::vector<double> frameCpuMs;  // CPU time of each engine frame, when asked for
    std::string fieldState;          // dumpFieldState() at the end, as JSON text
    std::string error;               // why the run could not play (empty when it did)
    std::string content;             // contentHash() of the level played
    int powerups = 0;                // power-ups that ran (fire, triple, grow, water)
    int lamps = 0;                   // power-ups taken from the lamps
    // {"level","seed","result","shots","score","stars","frames","cpu_ms","powerups","lamps","content"} on one
    // line ("error" too when there is one).
    std::string toJson() const;
};

struct RunOptions {
    int level = 1;
    uint64_t seed = 1;
    uint64_t maxFrames = 36000;
    // A level text to play instead of the shipped file of `level` (tests, benchmarks).
    std::optional<std::string> levelText;
    // Play these events instead of choosing shots.
    const Recording* replay = nullptr;
    // Filled with the presses and releases of the run.
    Recording* record = nullptr;
    bool frameTimes = false;  // fill BotResult::frameCpuMs
    int holdFrames = 6;       // frames between a press and its release
    // Draws the run offscreen (1080 x 1920) and writes the last frame to this PNG file.
    std::optional<std::string> screenshot;
    // Plays on the player's settings store in this folder (its results, gems and lives are kept there);
    // without it the run has a store of its own in memory.
    std::optional<std::string> dataDir;
};

// The screen point the bot would aim at for the bubble waiting in the launcher of the level being played
// (nothing when no level is running or no shot can be chosen). Tests drive a level with it through the
// engine's input queue, as a player would.
std::optional<Vec2> aimPoint(uint64_t seed);

// The hash (FNV-1a, 64 bits, as 16 hexadecimal digits) of what decides a level's play: the level file as
// `content` holds it, the item catalogue and the game settings. Empty texts stand for missing files.
std::string contentHash(const std::string& levelText, const std::string& itemsJson,
                        const std::string& settingsJson);

// Why a replay did not end as its recording did ("" when it did, or when the recording has no end).
std::string replayMismatch(const Recording& recording, const BotResult& replayed);

// Plays a level (or a replay) headless. A replay made under other rules or for other content is not
// played: the result carries the error. Never throws; a level that cannot be built gives result
// "unfinished" with `error` set.
BotResult runGame(const RunOptions& options);
BotResult runAutoplay(int level, uint64_t seed, uint64_t maxFrames);

// Recordings as text (docs/recordings.md): "wumbleton-recording 2", "rules N", "content HASH", "level N",
// "seed N", optionally "screen X Y W H" and "strip N", one event per line, then "end FRAMES RESULT SCORE STARS SHOTS".
Result<void> writeRecording(const std::string& path, const Recording& recording);
// Whether a recording can be written at `path` (the file is created empty if it was not there).
Result<void> checkWritable(const std::string& path);
Result<Recording> readRecording(const std::string& path);
Result<Recording> parseRecording(const std::string& text, const std::string& source);
std::string formatRecording(const Recording& recording);

// What the application's --autoplay, --record FILE, --replay FILE and --max-frames N ask for.
struct BotCommand {
    enum class Mode { autoplay, record, replay } mode = Mode::autoplay;
    int level = 1;
    uint64_t seed = 1;
    uint64_t maxFrames = 36000;
    std::string file;  // record: where to write; replay: what to read
    std::string screenshot;  // when set: the PNG file of the last frame
    std::string dataDir;     // when set: the player's settings store folder to play on
};
// Runs the command and prints the result's JSON line to standard output; errors go to standard error.
// Returns the process exit code: 0 when the run played, 1 on an error (a broken recording, one made for
// other content or rules, a replay that did not end as recorded, a level that cannot be built, a file that
// cannot be written).
int runBotCommand(const BotCommand& command);

}  // namespace wb::bot
