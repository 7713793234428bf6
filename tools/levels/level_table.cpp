#include "tools/levels/level_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

namespace wb::levels {

namespace {

// Works on its own copy, because sorting reorders the values. {3, 5, 8, 10} gives 6.5, the mean of
// the middle two; an empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

std::string fixed(double v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

}  // namespace

std::optional<Run> parseRun(const std::string& jsonLine) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so it ends in nullopt. Only a string "result" is required.
    nlohmann::json j = nlohmann::json::parse(jsonLine, nullptr, false);
    if (!j.is_object() || !j.contains("result") || !j["result"].is_string()) return std::nullopt;
    Run r;
    r.result = j["result"].get<std::string>();
    auto number = [&](const char* key) {
        // A missing or non-numeric field counts as 0. The contains test comes first because
        // operator[] on this non-const object would insert a missing key.
        return j.contains(key) && j[key].is_number() ? j[key].get<int>() : 0;
    };
    r.shots = number("shots");
    r.score = number("score");
    r.stars = number("stars");
    r.powerups = number("powerups");
    if (j.contains("error") && j["error"].is_string()) r.error = j["error"].get<std::string>();
    return r;
}

LevelStats summarise(int level, int moves, const std::vector<Run>& runs) {
    LevelStats s;
    s.level = level;
    s.moves = moves;
    s.runs = static_cast<int>(runs.size());
    if (runs.empty()) {
        s.difficulty = 100.0;
        s.problems.push_back("no run finished");
        return s;
    }
    std::vector<double> movesLeft, scores, powerups;
    int wins = 0, atLeast[3] = {0, 0, 0};
    for (const Run& r : runs) {
        if (!r.error.empty()) s.problems.push_back(r.error);
        scores.push_back(r.score);
        powerups.push_back(r.powerups);
        if (r.result == "won") {
            ++wins;
            movesLeft.push_back(std::max(0, moves - r.shots));
            if (s.fewestWinShots == 0 || r.shots < s.fewestWinShots) {
                s.fewestWinShots = r.shots;
                s.starsOfFewest = r.stars;
            } else if (r.shots == s.fewestWinShots) {
                s.starsOfFewest = std::max(s.starsOfFewest, r.stars);
            }
            // A lost run's stars are only the score it had when the moves ran out: they count for nothing.
            for (int k = 0; k < 3; ++k) atLeast[k] += r.stars > k ? 1 : 0;
        }
    }
    const double n = static_cast<double>(runs.size());
    s.winRate = wins / n;
    for (int k = 0; k < 3; ++k) s.starRate[k] = wins > 0 ? atLeast[k] / static_cast<double>(wins) : 0.0;
    s.medianMovesLeft = median(movesLeft);
    s.medianScore = median(scores);
    s.medianPowerups = median(powerups);
    // Losing weighs most; then how tight the moves are for a win, then how rare the third star is.
    const double tightness = moves > 0 ? 1.0 - std::min(1.0, s.medianMovesLeft / moves) : 1.0;
    const double threeStarRate = atLeast[2] / n;  // over every run: a third star never reached weighs on a loss too
    s.difficulty =
        wins == 0 ? 100.0 : 60.0 * (1.0 - s.winRate) + 25.0 * tightness + 15.0 * (1.0 - threeStarRate);
    if (wins == 0) s.problems.push_back("never won");
    if (atLeast[2] == 0) s.problems.push_back("the third star is never reached");
    return s;
}

std::vector<std::string> checkCurve(std::vector<LevelStats>& table, const CurveRules& rules) {
    std::vector<std::string> messages;
    for (std::size_t i = 0; i < table.size(); ++i) {
        LevelStats& s = table[i];
        if (s.level < rules.earlyLevels && s.winRate < rules.minEarlyWinRate && s.runs > 0) {
            s.problems.push_back("win rate " + fixed(s.winRate * 100.0, 0) + " % before level " +
                                 std::to_string(rules.earlyLevels));
        }
        // A level from 2 on that needs no thought: won with three stars in a handful of shots.
        if (s.level >= 2 && s.level < rules.earlyLevels && s.fewestWinShots > 0 &&
            s.fewestWinShots <= rules.thoughtfulShots && s.starsOfFewest >= 3) {
            s.problems.push_back("three stars in " + std::to_string(s.fewestWinShots) + " shots");
        }
        // A wall: the win rate falls further from one level to the next than a boss may.
        if (i > 0 && s.runs > 0 && table[i - 1].runs > 0 && table[i - 1].level + 1 == s.level &&
            !rules.bosses.count(s.level) && table[i - 1].winRate - s.winRate > rules.maxWallDrop + 1e-9) {
            s.problems.push_back("a wall: the win rate falls from " + fixed(table[i - 1].winRate * 100.0, 0) +
                                 " % on level " + std::to_string(table[i - 1].level) + " to " +
                                 fixed(s.winRate * 100.0, 0) + " % (not a boss)");
        }
    }
    const int maxFlat = rules.maxFlat;
    const double flatBand = rules.flatBand;
    // A flat stretch: consecutive levels whose difficulty stays within one band.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= table.size(); ++i) {
        bool inBand = false;
        if (i < table.size()) {
            double lo = table[i].difficulty, hi = lo;
            for (std::size_t k = start; k < i; ++k) {
                lo = std::min(lo, table[k].difficulty);
                hi = std::max(hi, table[k].difficulty);
            }
            inBand = hi - lo <= flatBand;
        }
        if (inBand) continue;
        if (static_cast<int>(i - start) > maxFlat) {
            messages.push_back("levels " + std::to_string(table[start].level) + " to " +
                               std::to_string(table[i - 1].level) + " are flat (difficulty within " +
                               fixed(flatBand, 0) + ")");
        }
        start = i;
    }
    return messages;
}

std::string markdownTable(const std::vector<LevelStats>& table, const std::set<int>& bosses) {
    std::ostringstream out;
    out << "| level | moves | runs | win rate | median moves left | median score | wins with 1 star | 2 stars | 3 "
           "stars "
           "| fewest shots of a win | power-ups | difficulty | problems |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const LevelStats& s : table) {
        out << "| " << s.level << (bosses.count(s.level) ? " (boss)" : "") << " | " << s.moves << " | " << s.runs << " | " << fixed(s.winRate * 100.0, 0)
            << " % | " << fixed(s.medianMovesLeft, 1) << " | " << fixed(s.medianScore, 0) << " | "
            << fixed(s.starRate[0] * 100.0, 0) << " % | " << fixed(s.starRate[1] * 100.0, 0) << " % | "
            << fixed(s.starRate[2] * 100.0, 0) << " % | " << s.fewestWinShots << " | " << fixed(s.medianPowerups, 1)
            << " | "
            << fixed(s.difficulty, 1) << " | ";
        for (std::size_t i = 0; i < s.problems.size(); ++i) out << (i ? "; " : "") << s.problems[i];
        out << " |\n";
    }
    return out.str();
}

std::string difficultySvg(const std::vector<LevelStats>& table) {
    const double w = 900, h = 300, left = 50, bottom = 30, top = 20, right = 20;
    const double plotW = w - left - right, plotH = h - top - bottom;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
        << "\" viewBox=\"0 0 " << w << ' ' << h
        << "\">\n<rect width=\"100%\" height=\"100%\" fill=\"#fbf7ef\"/>\n";
    for (int d = 0; d <= 100; d += 25) {
        // SVG y grows downward, so 100 lies at the top (y 20) and 0 at the bottom (y 270); 75
        // lands on 82.5.
        const double y = top + plotH * (1.0 - d / 100.0);
        out << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << w - right << "\" y2=\"" << y
            << "\" stroke=\"#ddd\"/><text x=\"" << left - 8 << "\" y=\"" << y + 4
            << "\" font-size=\"11\" text-anchor=\"end\" font-family=\"sans-serif\">" << d << "</text>\n";
    }
    out << "<polyline fill=\"none\" stroke=\"#6a3fc0\" stroke-width=\"2\" points=\"";
    // The number of gaps between points, at least 1 so that a single level does not divide by
    // zero. Eleven levels lie 83 units apart.
    const double n = std::max<double>(1.0, static_cast<double>(table.size()) - 1.0);
    for (std::size_t i = 0; i < table.size(); ++i) {
        out << left + plotW * (static_cast<double>(i) / n) << ','
            << top + plotH * (1.0 - table[i].difficulty / 100.0) << ' ';
    }
    out << "\"/>\n";
    // Labels every tenth of the table: 25 levels give a step of 2. The minimum of 1 keeps the loop
    // moving when there are fewer than ten levels.
    for (std::size_t i = 0; i < table.size(); i += std::max<std::size_t>(1, table.size() / 10)) {
        out << "<text x=\"" << left + plotW * (static_cast<double>(i) / n) << "\" y=\"" << h - 10
            << "\" font-size=\"11\" text-anchor=\"middle\" font-family=\"sans-serif\">" << table[i].level
            << "</text>\n";
    }
    out << "<text x=\"" << left
        << "\" y=\"14\" font-size=\"12\" font-family=\"sans-serif\">difficulty by level"
        << "</text>\n</svg>\n";
    return out.str();
}

}  // namespace wb::levels
