// Playing a posted run again: the game's rules, headless, through the bot's replay. This part links the
// game (wb_bot, wb_game, wb_engine without a window); the server proper (wb_server) does not, and reaches
// it only by starting `wumbleton-server verify-run` as a child process, one run each, under a CPU limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "game/online/level_run.h"
#include "tools/bot/bot.h"

namespace wbserver {

struct ReplayOutcome {
    // "replayed": played on this content (result, score, stars hold what the game made of it);
    // "unknown_content": another rules version, or content this server does not hold for the level;
    // "malformed": not a run.
    std::string verdict;
    std::string result;  // "won", "lost", "unfinished"
    int score = 0;
    int stars = 0;
    uint64_t frames = 0;
    double cpuMs = 0.0;
    std::string detail;  // why, for the log

    nlohmann::json toJson() const;
};

wb::bot::Recording recordingOf(const wb::online::LevelRun& run);
wb::online::LevelRun runOf(const wb::bot::Recording& recording, const std::string& contentHash);

// Replays `run` on the content in `contentDir`. Runs the game in this thread (the game's state is
// process-wide: one replay at a time per process).
ReplayOutcome replayRun(const wb::online::LevelRun& run, const std::filesystem::path& contentDir);

// The verify-run command: one run as a JSON object on `in` (the SubmitLevelRun fields), one JSON line
// (ReplayOutcome) on `out`. Returns the process exit code (0 when a line was written).
int verifyRunCommand(std::istream& in, std::ostream& out);

}  // namespace wbserver
