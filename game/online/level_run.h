#pragma once
// A level's run as it travels with its score: the seed, the level, the content hash and rules version it
// was played on, and the input with its frame numbers: pointer presses, releases and moves while held,
// keys going down and up, the stick's position. The events go as one compact binary block in base64 (about
// 13 bytes a pointer event): a format byte, the event count, then per event the frames since the previous
// event with the event's kind in one variable-length number, then what the kind carries: a screen position
// as two 32-bit floats (exact, so a replay sees the very positions the game saw), a key's number, or the
// stick's axis and position. A run of pointer presses and releases alone on the reference screen goes as
// format 1 (no moves, keys or stick; the kind is only the press flag), any other as format 2, or as format 3
// when it was played on another screen: then the screen's viewport (four floats) follows the count. A run
// played above a strip along the bottom of the screen (the house ads' banner, which reframes the level's
// camera: game/shared/view_strip.h) goes as format 4: the viewport, then the strip's height in reference
// pixels as a variable-length number, then the events as in format 2.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input.h"

namespace wb::online {

struct RunEvent {
    enum class Kind : uint8_t {
        pointer,  // pressed (down) or released at x, y
        move,     // the held pointer moved to x, y
        key,      // key `code` (a wb::Key) went down or up
        stick,    // the stick's axis `code` (a wb::Axis) stands at x (-1 to 1)
    };
    uint64_t frame = 0;  // from 1, the first frame after the level's scene loaded
    bool down = false;
    float x = 0.f, y = 0.f;  // screen pixels
    Kind kind = Kind::pointer;
    int code = 0;
    bool operator==(const RunEvent&) const = default;
};

// The highest key number a run carries (wb::Key::backspace) and the highest axis (wb::Axis::leftY).
inline constexpr int kMaxRunKey = 21;
inline constexpr int kMaxRunAxis = 1;

// The screen's 9:16 viewport the run was played in, in pixels: pointer positions are the screen's, and a
// replay plays them in the same viewport, so they aim exactly where they aimed.
struct RunScreen {
    float x = 0.f, y = 0.f, w = 1080.f, h = 1920.f;
    bool operator==(const RunScreen&) const = default;
};

struct LevelRun {
    int level = 1;
    uint64_t seed = 0;
    std::string contentHash;  // level_fingerprint.h
    int rulesVersion = 0;
    std::vector<RunEvent> events;
    RunScreen screen;  // travels in the events block (format 3) when it is not the reference screen
    // The strip along the bottom of the screen the level's view was framed above, in reference pixels (0 to
    // framing::kMaxBottomStrip; format 4 when not 0).
    int strip = 0;
    bool operator==(const LevelRun&) const = default;
};

// Bounds both sides hold a run to.
inline constexpr std::size_t kMaxRunEvents = 2000;
inline constexpr uint64_t kMaxRunFrames = 36000 * 4;  // forty minutes of play at 60 frames a second
inline constexpr float kMaxScreenCoordinate = 16384.f;

std::string encodeRunEvents(const std::vector<RunEvent>& events, const RunScreen& screen = {}, int strip = 0);
// Nothing when the text is not base64 of a well-formed block within the bounds above (frames from 1 and
// never going back, finite positions on a screen, a screen within 16384 pixels and at least 16 wide and
// high, a strip from 1 to framing::kMaxBottomStrip); `screen` and `strip`, when given, get the run's.
std::optional<std::vector<RunEvent>> decodeRunEvents(std::string_view base64, RunScreen* screen = nullptr,
                                                     int* strip = nullptr);

// The input event the window would have queued for `e`, a pointer's at `at` (the event's position, or where
// it lands on another screen).
InputEvent inputEventOf(const RunEvent& e, Vec2 at);

// The title's own call carrying a run with its posted result ("SubmitLevelRun"). The seed goes as decimal
// text: JSON numbers do not hold every 64-bit value.
nlohmann::json submitRunRequest(const LevelRun& run, int score, int stars);
// Reads the run out of a SubmitLevelRun request or a GetLevelRun answer; nothing when a field is missing,
// of the wrong type or out of range (`why` says which).
std::optional<LevelRun> runFromJson(const nlohmann::json& body, std::string* why = nullptr);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace wb::online
