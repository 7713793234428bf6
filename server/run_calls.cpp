// The title's own calls for runs: SubmitLevelRun (a level's run with the score it made, checked by the
// run pool before the score is ranked), GetLevelRun (the best verified run of a player on a level, and for
// the caller the outcome of its latest run) and GetLevelRunOwners (which players of a board have a run to
// watch). Same envelope, ticket rule and error codes as the backend's calls.
#include <charconv>
#include <climits>

#include "server/api_error.h"
#include "server/client_api.h"
#include "server/run_store.h"
#include "server/run_verifier.h"
#include "server/store.h"

namespace wbserver {

namespace {

constexpr int64_t kMaxLevel = 100000;

void requireChecks(const Call& call) {
    if (!call.config.runChecks.enabled || !call.runs)
        throw badRequest(ErrorCode::InvalidRequest, "This title does not check level runs");
}

bool isBase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
        if (!plain && !(c == '=' && i + 2 >= text.size())) return false;
    }
    return true;
}

bool isSeed(const std::string& text) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool isHash(const std::string& text) {
    if (text.size() != 16) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

nlohmann::json submitLevelRun(Call& call) {
    requireChecks(call);
    const RunChecks& checks = call.config.runChecks;
    PendingRun run;
    run.playerId = call.playerId;
    run.level = call.fields.integer("Level", 1, kMaxLevel);
    run.score = call.fields.integer("Score", 0, INT32_MAX);
    run.stars = call.fields.integer("Stars", 0, 3);
    run.seed = call.fields.string("Seed", {1, 20});
    if (!isSeed(run.seed)) throw invalidField("Seed", "The seed must be a decimal 64-bit number.");
    run.contentHash = call.fields.string("ContentHash", {16, 16});
    if (!isHash(run.contentHash)) throw invalidField("ContentHash", "The content hash must be 16 hex digits.");
    run.rulesVersion = call.fields.integer("RulesVersion", 0, 1000000);
    run.events = call.fields.string("Events", {4, checks.maxEventsBytes});
    if (!isBase64(run.events)) throw invalidField("Events", "The events must be base64 text.");
    run.submitted = call.now;
    const bool counted = call.inTransaction([&](Sql& sql) {
        if (!countRunAttempt(sql, call.playerId, call.now, checks.runsPerPlayerPerHour)) return false;
        setRunOutcome(sql, call.playerId, run.level, "Pending", "", run.score, call.now);
        return true;
    });
    if (!counted)
        throw ApiError(429, ErrorCode::APIClientRequestRateLimitExceeded,
                       "Too many runs sent within the hour; try again later");
    const int64_t level = run.level, score = run.score;
    if (!call.runs->submit(std::move(run))) {
        call.inTransaction([&](Sql& sql) {
            setRunOutcome(sql, call.playerId, level, "Busy", "the server is checking too many runs", score, call.now);
        });
        throw ApiError(503, ErrorCode::ServiceUnavailable, "The server is checking too many runs; try again later");
    }
    return {{"Status", "Pending"}};
}

nlohmann::json runJson(Sql& sql, const StoredRun& run) {
    auto names = sql.query("SELECT display_name FROM players WHERE id = $1", {run.playerId});
    const std::string name = names.empty() || names[0].isNull(0) ? std::string() : names[0].text(0);
    return {{"PlayFabId", run.playerId},     {"DisplayName", name},      {"Level", run.level},
            {"Score", run.score},            {"Stars", run.stars},       {"Seed", run.seed},
            {"ContentHash", run.contentHash}, {"RulesVersion", run.rulesVersion}, {"Events", run.events}};
}

nlohmann::json getLevelRun(Call& call) {
    requireChecks(call);
    const int64_t level = call.fields.integer("Level", 1, kMaxLevel);
    const std::string target = call.fields.optString("PlayFabId", {1, 64}).value_or(call.playerId);
    return call.inTransaction([&](Sql& sql) {
        if (!playerExists(sql, target)) throw badRequest(ErrorCode::AccountNotFound, "User not found");
        nlohmann::json out = nlohmann::json::object();
        if (auto run = keptRun(sql, target, level, "verified")) out["Run"] = runJson(sql, *run);
        // Only the player sees how its own runs fared.
        if (target == call.playerId) {
            if (auto outcome = runOutcome(sql, target, level, call.now)) out["Outcome"] = *outcome;
        }
        return out;
    });
}

nlohmann::json getLevelRunOwners(Call& call) {
    requireChecks(call);
    const int64_t level = call.fields.integer("Level", 1, kMaxLevel);
    const auto ids = call.fields.optStrings("PlayFabIds", 100, {1, 64}).value_or(std::vector<std::string>{});
    return call.inTransaction(
        [&](Sql& sql) { return nlohmann::json{{"PlayFabIds", playersWithRuns(sql, level, ids)}}; });
}

}  // namespace

void addRunCalls(CallTable& table) {
    table["SubmitLevelRun"] = {true, submitLevelRun};
    table["GetLevelRun"] = {true, getLevelRun};
    table["GetLevelRunOwners"] = {true, getLevelRunOwners};
}

}  // namespace wbserver
