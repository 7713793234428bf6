#include "game/level/level_cards.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/log.h"

namespace wb {

Result<std::vector<LevelCard>> parseLevelCards(const std::string& jsonText, const std::string& source) {
    using nlohmann::json;
    const json j = json::parse(jsonText, nullptr, false, true);
    if (!j.is_object() || !j.contains("cards") || !j["cards"].is_array())
        return Error{str(source, ": an object with a \"cards\" list was expected")};
    std::vector<LevelCard> cards;
    std::set<int> levels;
    for (std::size_t i = 0; i < j["cards"].size(); ++i) {
        const json& e = j["cards"][i];
        const std::string where = str(source, " card ", i + 1);
        if (!e.is_object() || !e.contains("level") || !e["level"].is_number_integer() || !e.contains("text") ||
            !e["text"].is_string() || !e.contains("teaches") || !e["teaches"].is_array())
            return Error{where + " needs a whole \"level\", a \"text\" and a \"teaches\" list"};
        const auto level = e["level"].get<long long>();
        if (level < 1 || level > 100000) return Error{str(where, ": level ", level, " is out of range")};
        LevelCard card;
        card.level = static_cast<int>(level);
        if (!levels.insert(card.level).second) return Error{str(where, ": level ", level, " has a card already")};
        card.text = e["text"].get<std::string>();
        if (e.contains("picture")) {
            if (!e["picture"].is_string()) return Error{where + ": \"picture\" is an art name"};
            card.picture = e["picture"].get<std::string>();
        }
        for (const json& w : e["teaches"]) {
            if (!w.is_string()) return Error{where + ": \"teaches\" holds words only"};
            card.teaches.push_back(w.get<std::string>());
        }
        cards.push_back(std::move(card));
    }
    return cards;
}

}  // namespace wb
