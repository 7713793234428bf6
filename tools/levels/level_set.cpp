#include "tools/levels/level_set.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "game/level/level_data.h"

namespace wb::levels {

namespace {

std::string wordOfCode(int code) {
    if (code == 7) return "random";
    if (code >= 8 && code <= 13) return "creature";
    if (code == 14) return "fire";
    if (code == 15) return "grow";
    if (code == 16) return "water";
    if (code == 17) return "triple";
    if (code >= 18 && code <= 23) return "chain";
    if (code == 24) return "stone";
    if (code == 25) return "wheel";
    if (code == 26 || code == 27) return "crate";
    if (code == 28) return "light";
    if (code == 29) return "cloud";
    if (code == 30) return "black_hole";
    if (code == 31) return "bug";
    return "";
}

bool known(const std::string& word) {
    const auto& items = itemWords();
    const auto& rules = ruleWords();
    return std::find(items.begin(), items.end(), word) != items.end() ||
           std::find(rules.begin(), rules.end(), word) != rules.end();
}

// Rules no level file shows: some card must teach them.
const std::vector<std::string> kUnshownRules = {"bounce", "drop", "boosts"};

std::string serialise(const std::set<std::pair<int, int>>& cells) {
    std::ostringstream out;
    for (const auto& [r, c] : cells) out << r << ',' << c << ';';
    return out.str();
}

}  // namespace

const std::vector<std::string>& itemWords() {
    static const std::vector<std::string> words = {"random", "creature", "fire",  "grow",  "water",
                                                   "triple", "chain",    "stone", "wheel", "crate",
                                                   "light",  "cloud",    "black_hole", "bug"};
    return words;
}

const std::vector<std::string>& ruleWords() {
    static const std::vector<std::string> words = {"lamps", "bounce", "drop", "boosts"};
    return words;
}

std::optional<std::vector<Card>> parseCards(const std::string& json, std::string& error) {
    Result<std::vector<LevelCard>> cards = parseLevelCards(json, "cards.json");
    if (!cards) {
        error = cards.error();
        return std::nullopt;
    }
    return std::move(*cards);
}

std::optional<std::set<int>> parseBosses(const std::string& json, std::string& error) {
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (!j.is_object()) {
        error = "curve.json: an object was expected";
        return std::nullopt;
    }
    std::set<int> bosses;
    if (!j.contains("bosses")) return bosses;
    if (!j["bosses"].is_array()) {
        error = "curve.json: \"bosses\" is a list of level numbers";
        return std::nullopt;
    }
    for (const nlohmann::json& b : j["bosses"]) {
        if (!b.is_number_integer() || b.get<long long>() < 1 || b.get<long long>() > 100000) {
            error = "curve.json: \"bosses\" is a list of level numbers";
            return std::nullopt;
        }
        bosses.insert(static_cast<int>(b.get<long long>()));
    }
    return bosses;
}

std::optional<LevelShape> readShape(int level, const std::string& text, std::string& error) {
    LevelData::resetToInitialValues();
    const std::string source = LevelData::levelPath(level);
    if (Result<void> read = LevelData::ProcessGameDataFromString(text, source); !read) {
        error = read.error();
        return std::nullopt;
    }
    LevelShape shape;
    shape.level = level;
    const int rows = std::min(LevelData::maxRows, LevelData::kTableRows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < LevelData::kTableCols; ++c) {
            const int code = LevelData::map[static_cast<std::size_t>(r * LevelData::kTableCols + c)];
            if (code == 0) continue;
            shape.cells.emplace(r, c);
            if (std::string w = wordOfCode(code); !w.empty()) shape.things.insert(w);
        }
    }
    if (LevelData::targetManager) {
        if (LevelData::targetManager->targetType == TargetType::Round) shape.things.insert("wheel");
        if (LevelData::targetManager->targetType == TargetType::RescuePets) shape.things.insert("creature");
    }
    for (int p : LevelData::powerups) {
        if (p != 0) shape.things.insert("lamps");
    }
    LevelData::resetToInitialValues();
    return shape;
}

std::vector<std::string> layoutForms(const std::set<std::pair<int, int>>& cells) {
    std::vector<std::string> forms = {serialise(cells)};
    std::set<std::pair<int, int>> flipped, turned;
    bool turnedFits = true;
    for (const auto& [r, c] : cells) {
        flipped.emplace(r, 10 - c);
        const int m = r % 2 == 0 ? 10 - c : 9 - c;
        if (m < 0) turnedFits = false;
        turned.emplace(r, m);
    }
    forms.push_back(serialise(flipped));
    if (turnedFits) forms.push_back(serialise(turned));
    return forms;
}

std::map<int, std::vector<std::string>> checkLevelSet(const std::vector<LevelShape>& shapes,
                                                      const std::vector<Card>& cards) {
    std::map<int, std::vector<std::string>> problems;
    std::map<std::string, int> levelWithLayout;
    for (const LevelShape& s : shapes) {
        const std::vector<std::string> forms = layoutForms(s.cells);
        for (const std::string& form : forms) {
            if (auto it = levelWithLayout.find(form); it != levelWithLayout.end()) {
                problems[s.level].push_back("the same layout as level " + std::to_string(it->second) +
                                            " (the same cells, or their mirror image)");
                break;
            }
        }
        levelWithLayout.emplace(forms.front(), s.level);
    }
    const int last = shapes.empty() ? 0 : shapes.back().level;
    std::set<std::string> taughtSomewhere;
    for (const Card& card : cards) {
        for (const std::string& w : card.teaches) {
            taughtSomewhere.insert(w);
            if (!known(w)) problems[card.level].push_back("a card teaches \"" + w + "\", which is no item or rule");
        }
        if (card.level > last && !shapes.empty() && shapes.front().level == 1)
            problems[card.level].push_back("a card sits past the last level");
    }
    for (const Lesson& l : lessons(shapes, cards)) {
        const bool shown = l.firstShown > 0;
        if (shown && l.taught != l.firstShown) {
            problems[l.firstShown].push_back("\"" + l.word + "\" first shows here with no card to teach it" +
                                             (l.taught > 0 ? " (its card is on level " + std::to_string(l.taught) + ")"
                                                           : std::string()));
        }
    }
    // Only a whole set (from level 1) must teach the rules no file shows.
    if (!shapes.empty() && shapes.front().level == 1) {
        for (const std::string& w : kUnshownRules) {
            if (!taughtSomewhere.count(w)) problems[0].push_back("no card teaches \"" + w + "\"");
        }
    }
    return problems;
}

std::vector<Lesson> lessons(const std::vector<LevelShape>& shapes, const std::vector<Card>& cards) {
    std::vector<Lesson> out;
    std::vector<std::string> words = itemWords();
    words.insert(words.end(), ruleWords().begin(), ruleWords().end());
    for (const std::string& w : words) {
        Lesson l;
        l.word = w;
        for (const LevelShape& s : shapes) {
            if (s.things.count(w)) {
                l.firstShown = s.level;
                break;
            }
        }
        for (const Card& c : cards) {
            if (std::find(c.teaches.begin(), c.teaches.end(), w) == c.teaches.end()) continue;
            // The card at the first level that shows the word counts; else the earliest card.
            if (l.taught == 0 || c.level == l.firstShown || (l.taught != l.firstShown && c.level < l.taught))
                l.taught = c.level;
        }
        out.push_back(l);
    }
    return out;
}

}  // namespace wb::levels
