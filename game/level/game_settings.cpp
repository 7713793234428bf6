/*
 * Turns JSON text into GameSettings in two ways that share one table of field readers. The lenient
 * way, readGameSettings and readGameSettingsFile, feeds parse events to LenientReader, which keeps
 * the good values and lists the problems beside them. The strict way, parseGameSettings and
 * loadGameSettingsFile, parses the whole document first and returns an Error at the first fault
 * instead of any settings. Both start from a default GameSettings, so an absent key keeps its
 * default, and a missing file is no error in either.
 */
#include "game/level/game_settings.h"

#include <algorithm>
#include <filesystem>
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

// Builds a reader bound to one int member; the settings object to fill is passed at each call. On
// an error the field is left untouched.
FieldReader count(int GameSettings::*field) {
    return [field](const json& v, GameSettings& s) -> std::optional<std::string> {
        // Goes by the JSON type, so 5 is accepted and 5.0 is refused.
        if (!v.is_number_integer()) return "must be a whole number";
        // Read as 64 bits and checked before narrowing, so a value such as 5000000000 is refused
        // rather than wrapped into an int.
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
        // Written as a negated range so that a NaN, which fails every comparison, would be refused
        // too.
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

// Built once, on the first call. Both ways of reading look keys up here, so a new setting needs an
// entry or it is reported as unknown.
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

// Reads the settings' JSON one event at a time, so a text that breaks off keeps what came before.
class LenientReader : public nlohmann::json_sax<json> {
  public:
    // Keeps references, not copies: the result, the text and the source name must outlive the
    // parse.
    LenientReader(GameSettingsRead& out, const std::string& text, const std::string& source)
        : out_(out), text_(text), source_(source) {}

    // Goes through the normal path, where no reader accepts null, so a null value is reported as a
    // wrong type.
    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
    bool string(string_t& v) override { return scalar(json(v)); }
    bool binary(binary_t&) override { return scalar(json(nullptr)); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        // Only keys of the outermost object name settings. A key inside a nested object must not
        // replace the name of the setting it belongs to.
        if (depth_ == 1) key_ = k;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        const std::size_t end = std::min(position, text_.size());
        const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), '\n');
        // The reader's message ends with its own wording of the place; the line is what a person looks for.
        std::string what = e.what();
        if (auto colon = what.find("syntax error"); colon != std::string::npos) what = what.substr(colon);
        out_.problems.push_back(str(source_, " line ", line, ": not valid JSON (", escaped(what),
                                    "); the settings from there on keep their built-in values"));
        return false;
    }

  private:
    bool open(bool object) {
        if (depth_ == 0 && !object) {
            out_.problems.push_back(str(source_, ": expected an object of settings; the built-in values are used"));
            return false;
        }
        // Reported once here, and reading goes on. In {"FirstGems": [1, 2], "FailedCost": 5} the 1
        // and 2 arrive at depth 2 and are ignored, then close returns to depth 1 and FailedCost is
        // applied.
        if (depth_ == 1) wrong(json::array());  // a list or an object where a setting's value belongs
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    bool scalar(const json& v) {
        // A bare value at the top level holds no settings, so returning false ends the parse.
        if (depth_ == 0) {
            out_.problems.push_back(str(source_, ": expected an object of settings; the built-in values are used"));
            return false;
        }
        if (depth_ == 1) apply(v);
        return true;
    }
    void apply(const json& v) {
        auto reader = readers().find(key_);
        if (reader == readers().end()) {
            out_.problems.push_back(str(source_, ": unknown setting \"", key_, "\" is ignored"));
            return;
        }
        // The reader works on a copy that replaces the settings only on success. If a key occurs
        // twice, a later good value wins.
        GameSettings trial = out_.settings;
        if (auto error = reader->second(v, trial)) {
            out_.problems.push_back(
                str(source_, ": setting \"", key_, "\" ", *error, "; its built-in value is used"));
            return;
        }
        out_.settings = trial;
    }
    // Calls the setting's own reader with a value it must refuse, just to get its wording of the
    // expected type; scratch is thrown away.
    void wrong(const json& v) {
        if (readers().count(key_)) {
            GameSettings scratch;
            if (auto error = readers().at(key_)(v, scratch)) {
                out_.problems.push_back(
                    str(source_, ": setting \"", key_, "\" ", *error, "; its built-in value is used"));
            }
        } else {
            out_.problems.push_back(str(source_, ": unknown setting \"", key_, "\" is ignored"));
        }
    }

    GameSettingsRead& out_;
    const std::string& text_;
    const std::string& source_;
    std::string key_;
    int depth_ = 0;
};

}  // namespace

GameSettingsRead readGameSettings(const std::string& jsonText, const std::string& source) {
    GameSettingsRead read;
    LenientReader reader(read, jsonText, source);
    try {
        // The true asks for the end of the text after the object. Trailing text is reported
        // through parse_error, and the settings read before it stay. The returned flag is not
        // needed, because the problems are already in read.
        json::sax_parse(jsonText, &reader, json::input_format_t::json, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        read.problems.push_back(str(source, ": not valid JSON (", escaped(e.what()), ")"));
    }
    return read;
}

GameSettingsRead readGameSettingsFile(const std::string& path) {
    std::error_code ec;
    // Separates a missing file, which gives defaults and no problem, from one that exists but
    // cannot be read. The error_code form reports failure without throwing.
    if (!std::filesystem::exists(path, ec)) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // Also catches a directory, which some platforms let a stream open. An empty file passes this
    // test and is reported as invalid JSON by readGameSettings.
    if (!in || !std::filesystem::is_regular_file(path, ec)) {
        GameSettingsRead read;
        read.problems.push_back(str(path, ": cannot be read; the built-in game settings are used"));
        return read;
    }
    return readGameSettings(content.str(), path);
}

Result<GameSettings> parseGameSettings(const std::string& jsonText, const std::string& source) {
    json doc;
    try {
        doc = json::parse(jsonText, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        return Error{str(source, ": malformed JSON: ", escaped(e.what()))};
    }
    if (!doc.is_object()) return Error{str(source, ": expected an object of settings")};
    GameSettings settings;
    // The parsed object is sorted by key, so of two bad settings the alphabetically first is
    // reported, wherever they stand in the text.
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
    // Any failure to open counts as a missing file here, and the log line is the only sign of it.
    if (!in) {
        logInfo(str(path, " not found; using the built-in game settings"));
        return GameSettings{};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return parseGameSettings(content.str(), path);
}

}  // namespace wb
