#include "server/run_replay.h"

#include <iostream>
#include <iterator>

#include "engine/resources.h"
#include "game/level/level_fingerprint.h"
#include "game/rules/rules_version.h"

namespace wbserver {

namespace {
// The frames a run may take past its last event: the last shot's effects and the win sequence's bonus
// bubbles and banner.
constexpr uint64_t kFramesAfterLastEvent = 60 * 90;
// A run's JSON is small; more on the input is not a run.
constexpr std::size_t kMaxInputBytes = 256 * 1024;
}  // namespace

nlohmann::json ReplayOutcome::toJson() const {
    return {{"verdict", verdict}, {"result", result}, {"score", score},   {"stars", stars},
            {"frames", frames},   {"cpu_ms", cpuMs},  {"detail", detail}};
}

wb::bot::Recording recordingOf(const wb::online::LevelRun& run) {
    wb::bot::Recording r;
    r.level = run.level;
    r.seed = run.seed;
    r.rules = run.rulesVersion;
    r.content = run.contentHash;
    r.screen = {run.screen.x, run.screen.y, run.screen.w, run.screen.h};
    r.strip = run.strip;
    r.events.reserve(run.events.size());
    for (const auto& e : run.events) {
        r.events.push_back({e.frame, e.down, {e.x, e.y}, static_cast<wb::bot::PointerEvent::Kind>(e.kind), e.code});
    }
    return r;
}

wb::online::LevelRun runOf(const wb::bot::Recording& recording, const std::string& contentHash) {
    wb::online::LevelRun run;
    run.level = recording.level;
    run.seed = recording.seed;
    run.contentHash = recording.content.empty() ? contentHash : recording.content;
    run.rulesVersion = recording.rules ? recording.rules : wb::kRulesVersion;
    run.screen = {recording.screen[0], recording.screen[1], recording.screen[2], recording.screen[3]};
    run.strip = recording.strip;
    for (const auto& e : recording.events) {
        run.events.push_back(
            {e.frame, e.down, e.screen.x, e.screen.y, static_cast<wb::online::RunEvent::Kind>(e.kind), e.code});
    }
    return run;
}

ReplayOutcome replayRun(const wb::online::LevelRun& run, const std::filesystem::path& contentDir) {
    ReplayOutcome out;
    if (run.rulesVersion != wb::kRulesVersion) {
        out.verdict = "unknown_content";
        out.detail = "rules version " + std::to_string(run.rulesVersion) + ", this server plays " +
                     std::to_string(wb::kRulesVersion);
        return out;
    }
    const std::optional<std::string> hash = wb::levelContentHash(contentDir, run.level);
    if (!hash || *hash != run.contentHash) {
        out.verdict = "unknown_content";
        out.detail = hash ? "the level's content differs from this server's" : "this server holds no such level";
        return out;
    }
    const wb::bot::Recording recording = recordingOf(run);
    wb::bot::RunOptions options;
    options.level = run.level;
    options.seed = run.seed;
    options.replay = &recording;
    const uint64_t last = run.events.empty() ? 0 : run.events.back().frame;
    options.maxFrames = std::min<uint64_t>(last + kFramesAfterLastEvent, wb::online::kMaxRunFrames);
    const wb::bot::BotResult played = wb::bot::runGame(options);
    out.frames = played.frames;
    out.cpuMs = played.cpuMs;
    if (!played.error.empty()) {
        // The server's own content would not build: nothing the run can be judged on.
        out.verdict = "unknown_content";
        out.detail = played.error;
        return out;
    }
    out.verdict = "replayed";
    out.result = played.result;
    out.score = played.score;
    out.stars = played.stars;
    return out;
}

int verifyRunCommand(std::istream& in, std::ostream& out) {
    std::string text;
    char buffer[4096];
    while (text.size() <= kMaxInputBytes && in.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    ReplayOutcome outcome;
    nlohmann::json body = nlohmann::json::parse(text, nullptr, false);
    std::string why;
    std::optional<wb::online::LevelRun> run;
    if (text.size() <= kMaxInputBytes && !body.is_discarded()) run = wb::online::runFromJson(body, &why);
    if (!run) {
        outcome.verdict = "malformed";
        outcome.detail = why.empty() ? "not a run" : "bad field " + why;
    } else {
        // The game's own log lines would mix with the answer: they go to standard error.
        outcome = replayRun(*run, wb::Resources::defaultContentDir());
    }
    out << outcome.toJson().dump() << "\n";
    out.flush();
    return out ? 0 : 1;
}

}  // namespace wbserver
