#include "game/level/game_settings.h"

#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/log.h"

namespace wb {
namespace {

using nlohmann::json;

// Reads one JSON value into a field; returns an error text when the type does not fit.
using FieldReader = std::function<std::optional<std::string>(const json&, GameSettings&)>;

FieldReader count(int GameSettings::*field) {
    return [field](const json& v, GameSettings& s) -> std::optional<std::string> {
        if (!v.is_number_integer()) return "must be a whole number";
        const auto n = v.get<std::int64_t>();
        if (n < 0 || n > 1'000'000'000) return "must be between 0 and 1000000000";
        s.*field = static_cast<int>(n);
        return std::nullopt;
    };
}

FieldReader duration(float GameSettings::*field) {
    return [field](const json& v, GameSettings& s) -> std::optional<std::string> {
        if (!v.is_number()) return "must be a number";
        const double d = v.get<double>();
        if (!(d >= 0.0 && d <= 1e6)) return "must be between 0 and 1000000";
        s.*field = static_cast<float>(d);
        return std::nullopt;
    };
}

FieldReader text(std::string GameSettings::*field) {
    return [field](const json& v, GameSettings& s) -> std::optional<std::string> {
        if (!v.is_string()) return "must be a string";
        s.*field = v.get<std::string>();
        return std::nullopt;
    };
}

const std::map<std::string, FieldReader>& readers() {
    static const std::map<std::string, FieldReader> table{
        {"CapOfLife", count(&GameSettings::CapOfLife)},
        {"TotalTimeForRestLifeHours", duration(&GameSettings::TotalTimeForRestLifeHours)},
        {"TotalTimeForRestLifeMin", duration(&GameSettings::TotalTimeForRestLifeMin)},
        {"TotalTimeForRestLifeSec", duration(&GameSettings::TotalTimeForRestLifeSec)},
        {"CostIfRefill", count(&GameSettings::CostIfRefill)},
        {"FirstGems", count(&GameSettings::FirstGems)},
        {"FailedCost", count(&GameSettings::FailedCost)},
        {"ExtraFailedMoves", count(&GameSettings::ExtraFailedMoves)},
        {"showPopupScores",
         [](const json& v, GameSettings& s) -> std::optional<std::string> {
             if (!v.is_boolean()) return "must be true or false";
             s.showPopupScores = v.get<bool>();
             return std::nullopt;
         }},
        {"admobUIDAndroid", text(&GameSettings::admobUIDAndroid)},
        {"admobUIDIOS", text(&GameSettings::admobUIDIOS)},
        {"googleAdsInterstitialIDAndroid", text(&GameSettings::googleAdsInterstitialIDAndroid)},
        {"googleAdsBannerIDAndroid", text(&GameSettings::googleAdsBannerIDAndroid)},
        {"androidSharingPath", text(&GameSettings::androidSharingPath)},
        {"iosSharingPath", text(&GameSettings::iosSharingPath)},
    };
    return table;
}

}  // namespace

Result<GameSettings> parseGameSettings(const std::string& jsonText, const std::string& source) {
    json doc;
    try {
        doc = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        return Error{str(source, ": malformed JSON: ", e.what())};
    }
    if (!doc.is_object()) return Error{str(source, ": expected an object of settings")};
    GameSettings settings;
    for (const auto& [key, value] : doc.items()) {
        auto reader = readers().find(key);
        if (reader == readers().end()) return Error{str(source, ": unknown setting \"", key, "\"")};
        if (auto error = reader->second(value, settings)) {
            return Error{str(source, ": setting \"", key, "\" ", *error)};
        }
    }
    return settings;
}

Result<GameSettings> loadGameSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logInfo(str(path, " not found; using the built-in game settings"));
        return GameSettings{};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return parseGameSettings(content.str(), path);
}

}  // namespace wb
