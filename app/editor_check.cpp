/*
 * Measures how hard a level is by letting the bot play it in child processes of this same program,
 * one after another with seeds 1 to 4. Each child's JSON result is read from its output, and the
 * tallies become one line of text for the editor, which reaches checkLevel through a hook.
 */
#include "app/editor_check.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/process.h"
#include "game/scenes/editor_scene.h"

namespace wb::app {

namespace {

constexpr int kSeeds = 4;

// Takes a copy, so sorting leaves the caller's list alone. An even count gives the upper middle
// value: {10, 20, 30, 40} gives 30.
int median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string checkLevel(int level, int moves) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "The bot cannot be started: " + ec.message();
    int won = 0, threeStars = 0;
    std::vector<int> shots, scores;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        const std::string out = runProcess({self.string(), "--autoplay", "--level", std::to_string(level), "--seed",
                                            std::to_string(seed)});
        const std::size_t start = out.rfind('{');
        if (start == std::string::npos) continue;
        // With exceptions off, broken JSON gives a discarded value, which is_object turns away, so
        // that seed adds no win and no score.
        const nlohmann::json run = nlohmann::json::parse(out.substr(start), nullptr, false);
        if (!run.is_object()) continue;
        const int stars = run.value("stars", 0);
        threeStars += stars >= 3 ? 1 : 0;
        scores.push_back(run.value("score", 0));
        if (run.value("result", "") == "won") {
            ++won;
            shots.push_back(run.value("shots", 0));
        }
    }
    return str("Bot check, ", kSeeds, " seeds: won ", won, ", median shots of a win ", median(shots), " of ", moves,
               " moves, median score ", median(scores), ", three stars in ", threeStars,
               won == 0 ? ". Never won: give it more moves or fewer colours." : ".");
}

}  // namespace

void installEditorCheck() {
    EditorHooks::checkLevel = checkLevel;
}

}  // namespace wb::app
