/*
 * Turns a server answer into typed settings values. The built-in default of a key decides which
 * parser reads its text, so "1" becomes the number 1 for an integer key and true for a switch. One
 * bad entry is left out without affecting the others, while an answer of the wrong overall shape
 * yields no map at all.
 */
#include "game/telemetry/remote_config_entries.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace wb {

// "+12" gives 12 and "-5" gives -5, while "", "+", "1.5" and " 7" give nothing.
std::optional<int64_t> parseRemoteInteger(std::string_view text) {
    // One optional sign, then at least one digit and nothing else.
    std::size_t start = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
    // Catches empty text as well as a lone sign, so front() below has a character to read.
    if (start == text.size()) return std::nullopt;
    // Checking before the plus sign is removed matters: "+-5" fails here, but from_chars alone
    // would read the remaining "-5".
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes no plus sign
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits, such as 9223372036854775808, passes the digit check and is rejected
    // here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The comparison is exact and case-sensitive: "on" is true, but "On" and "on " give nothing.
std::optional<bool> parseRemoteSwitch(std::string_view text) {
    for (std::string_view yes : {"1", "true", "t", "yes", "y", "on"}) {
        if (text == yes) return true;
    }
    for (std::string_view no : {"0", "false", "f", "no", "n", "off"}) {
        if (text == no) return false;
    }
    return std::nullopt;
}

std::optional<std::map<std::string, RemoteValue, std::less<>>> readRemoteEntries(
    const nlohmann::json& answer) {
    if (!answer.is_object()) return std::nullopt;
    auto entries = answer.find("entries");
    // An empty map means a valid answer without entries, which the caller can tell from the
    // nullopt of a malformed one.
    if (entries == answer.end()) return std::map<std::string, RemoteValue, std::less<>>{};  // nothing set
    if (!entries->is_object()) return std::nullopt;
    std::map<std::string, RemoteValue, std::less<>> values;
    for (const auto& [key, value] : entries->items()) {
        auto def = RemoteSettings::defaultValue(key);
        // Skipped without a log line, unlike a value that fails to convert.
        if (!def) continue;  // a key of a newer game version
        if (!value.is_string()) {
            logWarning(str("Remote settings: \"", key, "\" is not text; ignored"));
            continue;
        }
        const std::string& text = value.get_ref<const std::string&>();
        if (std::holds_alternative<int64_t>(*def)) {
            if (auto n = parseRemoteInteger(text)) {
                values[key] = *n;
                continue;
            }
        } else if (auto b = parseRemoteSwitch(text)) {
            values[key] = *b;
            continue;
        }
        // Both failed conversions end up here. The value is cut to 40 characters to keep the log
        // line short.
        logWarning(str("Remote settings: \"", key, "\" has the value \"", text.substr(0, 40),
                       "\" of the wrong kind; ignored"));
    }
    return values;
}

}  // namespace wb
