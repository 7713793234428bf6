// Player records: statistics (the latest value sent is kept), user data (string keys and values with a
// version that grows with every change), and virtual currency balances (atomic adds, may go negative).
#include <climits>
#include <set>

#include "server/api_error.h"
#include "server/board_bands.h"
#include "server/client_api.h"
#include "server/run_store.h"
#include "server/store.h"

namespace wbserver {

namespace {

// Held as 64-bit values so that sums and sign changes on 32-bit amounts can be compared with the
// bounds without overflowing first.
constexpr int64_t int32Min = INT32_MIN;
constexpr int64_t int32Max = INT32_MAX;
constexpr size_t maxStatisticsPerCall = 100;
constexpr size_t maxDataKeysPerCall = 100;
constexpr Length dataKeyLength{1, 100};
constexpr size_t maxDataValueBytes = 10000;

bool plausibleStatisticName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

nlohmann::json updateStatistics(Call& call) {
    if (!call.fields.body().contains("Statistics"))
        throw invalidField("Statistics", "The Statistics field is required.");
    const auto& list = call.fields.array("Statistics", maxStatisticsPerCall);
    std::vector<std::pair<std::string, int64_t>> updates;
    std::set<std::string> seen;
    for (const auto& item : list) {
        if (!item.is_object()) throw invalidField("Statistics", "Every statistic update must be an object.");
        RequestFields update(item);
        std::string name = update.string("StatisticName", {1, 64});
        if (!plausibleStatisticName(name)) throw invalidField("StatisticName", "Invalid statistic name.");
        int64_t value = update.integer("Value", int32Min, int32Max);
        update.optInt("Version", 0, UINT32_MAX);
        if (!seen.insert(name).second) {
            throw badRequest(ErrorCode::DuplicateStatisticName, "The statistic " + name + " appears twice");
        }
        updates.emplace_back(name, value);
    }
    call.inTransaction([&](Sql& sql) {
        for (const auto& [name, value] : updates) {
            // While runs are checked, a level board ranks only verified runs: a plain value is the player's own.
            if (call.config.runChecks.enabled && levelOfBoard(name))
                storeOwnStatistic(sql, call.playerId, name, value, call.now);
            else
                storeStatistic(sql, call.db.dialect(), call.playerId, name, value, call.now);
        }
    });
    return nlohmann::json::object();
}

nlohmann::json getStatistics(Call& call) {
    auto names = call.fields.optStrings("StatisticNames", maxStatisticsPerCall, {1, 64});
    const auto& versions = call.fields.array("StatisticNameVersions", maxStatisticsPerCall);
    if (!versions.empty()) {
        if (!names) names.emplace();
        for (const auto& item : versions) {
            if (!item.is_object())
                throw invalidField("StatisticNameVersions", "Every entry must be an object.");
            names->push_back(RequestFields(item).string("StatisticName", {1, 64}));
        }
    }
    return call.reading([&](Sql& sql) {
        nlohmann::json statistics = statisticsOf(sql, call.playerId, names);
        if (call.config.runChecks.enabled) joinOwnStatistics(sql, call.playerId, names, statistics);
        return nlohmann::json{{"Statistics", statistics}};
    });
}

// Strips blanks at both ends and keeps those inside: for "  a b ", first is 2 and last is 4, so
// three characters, "a b", remain.
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    // Text made only of blanks has no first character to keep. Going on with npos would make
    // substr throw.
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Checks the key after trimming and returns that same trimmed form, so " !x" is refused just like
// "!x". Callers must store the returned key, not the raw one.
std::string checkedKey(const std::string& raw, const char* field) {
    std::string key = trimmed(raw);
    if (key.empty() || key.size() > dataKeyLength.max || key[0] == '!') {
        throw invalidField(field, "Keys must be 1 to 100 characters long and may not start with '!'.");
    }
    return key;
}

// Gathers sets and removals into one list, validating everything first, then applies the list in
// one transaction. An entry without a value stands for a removal.
nlohmann::json updateUserData(Call& call) {
    const auto& data = call.fields.object("Data");
    auto removals = call.fields.optStrings("KeysToRemove", maxDataKeysPerCall, dataKeyLength);
    std::string permission = call.fields.optString("Permission", {1, 16}).value_or("Private");
    if (permission != "Private" && permission != "Public") {
        throw invalidField("Permission", "Permission must be Private or Public.");
    }
    if (data.size() > maxDataKeysPerCall)
        throw invalidField("Data", "At most 100 keys can be changed at once.");
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    for (const auto& [rawKey, value] : data.items()) {
        std::string key = checkedKey(rawKey, "Data");
        if (value.is_null()) {
            changes.emplace_back(key, std::nullopt);
            continue;
        }
        if (!value.is_string()) throw invalidField("Data", "Every value must be a string or null.");
        const auto& text = value.get_ref<const std::string&>();
        // The size is counted in bytes, and utf8Length gives no result for text that is not valid
        // UTF-8.
        if (text.size() > maxDataValueBytes || !utf8Length(text)) {
            throw invalidField("Data", "Values must be UTF-8 text of at most 10000 bytes.");
        }
        changes.emplace_back(key, text);
    }
    // Removals are appended after the sets and the list is applied in order, so a key present in
    // both Data and KeysToRemove ends up deleted.
    for (const auto& key : removals.value_or(std::vector<std::string>{})) {
        changes.emplace_back(checkedKey(key, "KeysToRemove"), std::nullopt);
    }
    return call.inTransaction([&](Sql& sql) {
        for (const auto& [key, value] : changes) {
            if (!value) {
                sql.execute("DELETE FROM user_data WHERE player_id = $1 AND key = $2", {call.playerId, key});
            } else {
                sql.execute(
                    "INSERT INTO user_data (player_id, key, value, permission, updated) VALUES ($1, $2, $3, "
                    "$4, $5) "
                    "ON CONFLICT (player_id, key) DO UPDATE SET value = excluded.value, permission = "
                    "excluded.permission, "
                    "updated = excluded.updated",
                    {call.playerId, key, *value, permission, call.now});
            }
        }
        // A call that changes nothing reports the current version and does not raise it.
        if (changes.empty()) return nlohmann::json{{"DataVersion", dataVersionOf(sql, call.playerId)}};
        // One call raises the version by one however many keys it carries: three changes at
        // version 7 give 8. Removing a key that was not there counts as a change too.
        auto rows = sql.query(
            "UPDATE players SET data_version = data_version + 1 WHERE id = $1 RETURNING data_version",
            {call.playerId});
        return nlohmann::json{{"DataVersion", rows.empty() ? 0 : rows[0].integer(0)}};
    });
}

nlohmann::json getUserData(Call& call) {
    auto keys = call.fields.optStrings("Keys", maxDataKeysPerCall, dataKeyLength);
    std::string target = call.fields.optString("PlayFabId", {1, 64}).value_or(call.playerId);
    auto ifChangedFrom = call.fields.optInt("IfChangedFromDataVersion", 0, UINT32_MAX);
    return call.reading([&](Sql& sql) {
        if (!playerExists(sql, target)) throw badRequest(ErrorCode::AccountNotFound, "User not found");
        int64_t version = dataVersionOf(sql, target);
        nlohmann::json data = nlohmann::json::object();
        if (!ifChangedFrom || version > *ifChangedFrom)
            data = userDataOf(sql, target, keys, target != call.playerId);
        return nlohmann::json{{"Data", data}, {"DataVersion", version}};
    });
}

// Accepts only codes listed in the server's configuration, matched exactly, so no balance row is
// created for an unknown currency.
std::string checkedCurrency(const Call& call) {
    std::string code = call.fields.string("VirtualCurrency", {1, 8});
    const auto& known = call.config.currencies;
    if (std::find(known.begin(), known.end(), code) == known.end()) {
        throw badRequest(ErrorCode::InvalidVirtualCurrency, "Unknown virtual currency " + code);
    }
    return code;
}

// Balances stay within the 32-bit range: a change that would pass a bound stops at it.
nlohmann::json changeCurrency(Call& call, int sign) {
    std::string code = checkedCurrency(call);
    // The sign is applied in 64 bits, because subtracting -2147483648 yields 2147483648, which no
    // longer fits in 32.
    int64_t amount = call.fields.integer("Amount", int32Min, int32Max) * sign;
    // The opening balance when the player has no row yet, held within the bounds: 2147483648
    // becomes 2147483647. The unclamped amount is still passed for the case where a row exists.
    int64_t start = std::clamp<int64_t>(amount, int32Min, int32Max);
    int64_t balance = call.inTransaction([&](Sql& sql) {
        // One statement creates or changes the row, so concurrent changes add up without a
        // separate read. With a balance of 2147483600, adding 100 passes the upper bound and
        // stores 2147483647.
        auto rows = sql.query(
            "INSERT INTO currencies (player_id, code, balance) VALUES ($1, $2, $3) "
            "ON CONFLICT (player_id, code) DO UPDATE SET balance = CASE "
            "WHEN currencies.balance + $4 > 2147483647 THEN 2147483647 "
            "WHEN currencies.balance + $4 < -2147483648 THEN -2147483648 "
            "ELSE currencies.balance + $4 END RETURNING balance",
            {call.playerId, code, start, amount});
        return rows.empty() ? int64_t{0} : rows[0].integer(0);
    });
    // BalanceChange is the signed amount requested, even when a bound cut it short: in the case
    // above it is 100 although the balance rose by 47.
    return {{"PlayFabId", call.playerId},
            {"VirtualCurrency", code},
            {"BalanceChange", amount},
            {"Balance", balance}};
}

nlohmann::json getInventory(Call& call) {
    return call.reading([&](Sql& sql) {
        return nlohmann::json{{"Inventory", nlohmann::json::array()},
                              {"VirtualCurrency", currenciesOf(sql, call.playerId, call.config.currencies)},
                              {"VirtualCurrencyRechargeTimes", nlohmann::json::object()}};
    });
}

}  // namespace

void addDataCalls(CallTable& table) {
    table["UpdatePlayerStatistics"] = {true, updateStatistics};
    table["GetPlayerStatistics"] = {true, getStatistics};
    table["UpdateUserData"] = {true, updateUserData};
    table["GetUserData"] = {true, getUserData};
    table["GetUserInventory"] = {true, getInventory};
    // Both currency calls share one handler and differ only in sign, so a negative Amount reverses
    // the direction of either.
    table["AddUserVirtualCurrency"] = {true, [](Call& call) { return changeCurrency(call, 1); }};
    table["SubtractUserVirtualCurrency"] = {true, [](Call& call) { return changeCurrency(call, -1); }};
}

}  // namespace wbserver
