#include "server/store.h"

#include <ctime>

#include "server/api_error.h"
#include "server/board_bands.h"
#include "server/passwords.h"
#include "server/run_store.h"

namespace wbserver {

namespace {

// The same text runs on SQLite and PostgreSQL.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS players ("
    " id TEXT PRIMARY KEY, created BIGINT NOT NULL, last_login BIGINT,"
    " display_name TEXT UNIQUE, avatar_url TEXT, username TEXT UNIQUE, email TEXT UNIQUE,"
    " password_hash TEXT, data_version BIGINT NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS identities ("
    " kind TEXT NOT NULL, user_id TEXT NOT NULL, player_id TEXT NOT NULL REFERENCES players(id),"
    " PRIMARY KEY (kind, user_id))",
    "CREATE INDEX IF NOT EXISTS identities_of_player ON identities (player_id, kind)",
    "CREATE TABLE IF NOT EXISTS tickets ("
    " digest TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id), expires BIGINT NOT NULL)",
    // No call looks tickets up by player: an index on it only made every sign-in write one page more.
    "DROP INDEX IF EXISTS tickets_of_player",
    "CREATE INDEX IF NOT EXISTS tickets_by_expiry ON tickets (expires)",
    "CREATE TABLE IF NOT EXISTS statistics ("
    " player_id TEXT NOT NULL REFERENCES players(id), name TEXT NOT NULL, value BIGINT NOT NULL,"
    " version BIGINT NOT NULL DEFAULT 0, updated BIGINT NOT NULL, PRIMARY KEY (player_id, name))",
    "CREATE INDEX IF NOT EXISTS statistics_board ON statistics (name, value DESC, updated, player_id)",
    "CREATE TABLE IF NOT EXISTS board_bands ("
    " name TEXT NOT NULL, band BIGINT NOT NULL, players BIGINT NOT NULL, PRIMARY KEY (name, band))",
    "CREATE TABLE IF NOT EXISTS user_data ("
    " player_id TEXT NOT NULL REFERENCES players(id), key TEXT NOT NULL, value TEXT NOT NULL,"
    " permission TEXT NOT NULL, updated BIGINT NOT NULL, PRIMARY KEY (player_id, key))",
    "CREATE TABLE IF NOT EXISTS currencies ("
    " player_id TEXT NOT NULL REFERENCES players(id), code TEXT NOT NULL, balance BIGINT NOT NULL,"
    " PRIMARY KEY (player_id, code))",
    "CREATE TABLE IF NOT EXISTS dev_accounts ("
    " name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, first_name TEXT NOT NULL,"
    " facebook_id TEXT NOT NULL UNIQUE, google_id TEXT NOT NULL UNIQUE)",
    "CREATE TABLE IF NOT EXISTS dev_friends ("
    " name TEXT NOT NULL REFERENCES dev_accounts(name), friend TEXT NOT NULL REFERENCES dev_accounts(name),"
    " PRIMARY KEY (name, friend))",
    "CREATE TABLE IF NOT EXISTS dev_tokens ("
    " digest TEXT PRIMARY KEY, provider TEXT NOT NULL, name TEXT NOT NULL REFERENCES dev_accounts(name),"
    " expires BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS dev_tokens_by_expiry ON dev_tokens (expires)",
    "CREATE TABLE IF NOT EXISTS dev_posts ("
    " id BIGINT PRIMARY KEY, name TEXT NOT NULL REFERENCES dev_accounts(name), created BIGINT NOT NULL,"
    " message TEXT NOT NULL, link TEXT NOT NULL, title TEXT NOT NULL, caption TEXT NOT NULL,"
    " description TEXT NOT NULL, picture TEXT NOT NULL, ref TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS dev_posts_of_account ON dev_posts (name, created)",
};

// On SQLite these tables keep their rows in the primary key's own tree (WITHOUT ROWID): a row found or
// written by its key costs one tree instead of the key's index and then the table's, and every sign-in,
// score and board answer goes by these keys. Their rows are small; user data, with values up to 10 kB,
// stays in a plain table. (A database made before keeps the tables it has; both kinds answer the same.)
std::string sqliteTableText(const char* statement) {
    static const char* const keyed[] = {"players", "identities", "tickets", "statistics", "board_bands"};
    std::string text = statement;
    for (const char* table : keyed) {
        if (text.starts_with(std::string("CREATE TABLE IF NOT EXISTS ") + table + " (")) return text + " WITHOUT ROWID";
    }
    return text;
}

// Upper-cases the hex digits, so "9f3a" becomes "9F3A". Ids are compared as exact text, so this
// spelling is the one to store and look up. Uniqueness rests on the primary key of players, not on
// a check here.
std::string newPlayerId() {
    std::string id = randomHex(8);
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

}  // namespace

void createSchema(Database& db) {
    db.transaction([&](Sql& sql) {
        // Two processes starting at once on one PostgreSQL must not both create the tables.
        if (db.dialect() == Dialect::postgres) sql.query("SELECT pg_advisory_xact_lock(7142025)");
        for (const char* statement : schema)
            sql.execute(db.dialect() == Dialect::sqlite ? sqliteTableText(statement) : std::string(statement));
        createRunSchema(sql);
        countBandsIfMissing(sql);
    });
}

// Splits the time into whole seconds and a rest: 1500 gives second 1 and 500 ms,
// "1970-01-01T00:00:01.500Z". Meant for times from 1970 on, as the rest of a negative number is
// negative too.
std::string isoTime(int64_t millis) {
    std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

LoginOutcome signInWithIdentity(Sql& sql, const std::string& kind, const std::string& userId, bool create,
                                int64_t now, const std::function<void()>& beforeCreating) {
    auto find = [&]() -> std::optional<std::string> {
        auto rows =
            sql.query("SELECT player_id FROM identities WHERE kind = $1 AND user_id = $2", {kind, userId});
        if (rows.empty()) return std::nullopt;
        return rows[0].text(0);
    };
    LoginOutcome outcome;
    auto owner = find();
    if (!owner) {
        if (!create) throw badRequest(ErrorCode::AccountNotFound, "User not found");
        if (beforeCreating) beforeCreating();
        std::string id = newPlayerId();
        try {
            sql.savepoint([&] {
                sql.execute("INSERT INTO players (id, created, last_login) VALUES ($1, $2, $2)", {id, now});
                sql.execute("INSERT INTO identities (kind, user_id, player_id) VALUES ($1, $2, $3)",
                            {kind, userId, id});
            });
            owner = id;
            outcome.newlyCreated = true;
        } catch (const UniqueViolation&) {
            owner = find();  // another request made this player first
            if (!owner) throw;
        }
    }
    outcome.playerId = *owner;
    if (outcome.newlyCreated) return outcome;  // made with this sign-in as its last
    auto rows = sql.query("SELECT last_login FROM players WHERE id = $1", {outcome.playerId});
    if (!rows.empty() && !rows[0].isNull(0)) outcome.previousLogin = rows[0].integer(0);
    sql.execute("UPDATE players SET last_login = $2 WHERE id = $1", {outcome.playerId, now});
    return outcome;
}

NewTicket makeTicket() {
    NewTicket made;
    made.ticket = randomHex(32);  // 256 random bits
    made.digest = sha256Hex(made.ticket);
    return made;
}

void storeTicket(Sql& sql, const NewTicket& ticket, const std::string& playerId, int64_t expires) {
    sql.execute("INSERT INTO tickets (digest, player_id, expires) VALUES ($1, $2, $3)",
                {ticket.digest, playerId, expires});
}

int64_t removeExpiredTickets(Sql& sql, int64_t now) {
    return sql.execute("DELETE FROM tickets WHERE expires <= $1", {now});
}

std::optional<std::pair<std::string, int64_t>> ticketByDigest(Sql& sql, const std::string& digest, int64_t now) {
    auto rows = sql.query("SELECT player_id, expires FROM tickets WHERE digest = $1 AND expires > $2", {digest, now});
    if (rows.empty()) return std::nullopt;
    return std::make_pair(rows[0].text(0), rows[0].integer(1));
}

std::optional<std::string> playerOfTicket(Sql& sql, const std::string& ticket, int64_t now) {
    auto found = ticketByDigest(sql, sha256Hex(ticket), now);
    if (!found) return std::nullopt;
    return found->first;
}

bool playerExists(Sql& sql, const std::string& playerId) {
    return !sql.query("SELECT 1 FROM players WHERE id = $1", {playerId}).empty();
}

// Only a JSON true counts; a missing flag, false, 1 or "true" does not. On a value that is not an
// object, find returns end(), so null constraints answer false.
bool shownField(const nlohmann::json& constraints, const char* flag) {
    auto it = constraints.find(flag);
    return it != constraints.end() && it->is_boolean() && it->get<bool>();
}

// The caller chooses the columns, so a query that already joins players can build profiles without
// one more query per player.
nlohmann::json namedProfile(const std::string& playerId, const SqlRow& row, size_t nameColumn, size_t avatarColumn,
                            const nlohmann::json& constraints, const std::string& titleId) {
    // Null, a non-object and {} all mean no constraints, and then the display name is shown. Once
    // any key is present each field needs its own flag: {"ShowAvatarUrl": true} gives the avatar
    // but no display name.
    bool noConstraints = !constraints.is_object() || constraints.empty();
    nlohmann::json profile = {{"PlayerId", playerId}, {"TitleId", titleId}};
    if ((noConstraints || shownField(constraints, "ShowDisplayName")) && !row.isNull(nameColumn))
        profile["DisplayName"] = row.text(nameColumn);
    if (shownField(constraints, "ShowAvatarUrl") && !row.isNull(avatarColumn) && !row.text(avatarColumn).empty())
        profile["AvatarUrl"] = row.text(avatarColumn);
    return profile;
}

nlohmann::json playerProfile(Sql& sql, const std::string& playerId, const nlohmann::json& constraints,
                             const std::string& titleId, const std::string& viewer) {
    auto rows = sql.query(
        "SELECT display_name, avatar_url, created, last_login, username, email FROM players WHERE id = $1",
        {playerId});
    if (rows.empty()) throw badRequest(ErrorCode::AccountNotFound, "User not found");
    const auto& row = rows[0];
    auto show = [&](const char* flag) { return shownField(constraints, flag); };
    nlohmann::json profile = namedProfile(playerId, row, 0, 1, constraints, titleId);
    if (show("ShowCreated")) profile["Created"] = isoTime(row.integer(2));
    if (show("ShowLastLogin") && !row.isNull(3)) profile["LastLogin"] = isoTime(row.integer(3));
    // Another player's linked accounts are left out whole, as a title that never opted in would see them.
    if (show("ShowLinkedAccounts") && viewer == playerId) {
        nlohmann::json linked = nlohmann::json::array();
        if (!row.isNull(4)) {
            nlohmann::json own = {{"Platform", "PlayFab"}, {"PlatformUserId", playerId}, {"Username", row.text(4)}};
            if (!row.isNull(5)) own["Email"] = row.text(5);
            linked.push_back(std::move(own));
        }
        for (const auto& identity :
             sql.query("SELECT kind, user_id FROM identities WHERE player_id = $1 ORDER BY kind, user_id",
                       {playerId})) {
            linked.push_back({{"Platform", identity.text(0)}, {"PlatformUserId", identity.text(1)}});
        }
        profile["LinkedAccounts"] = linked;
    }
    if (show("ShowStatistics")) {
        nlohmann::json stats = nlohmann::json::array();
        for (const auto& stat : statisticsOf(sql, playerId, std::nullopt)) {
            stats.push_back(
                {{"Name", stat["StatisticName"]}, {"Value", stat["Value"]}, {"Version", stat["Version"]}});
        }
        profile["Statistics"] = stats;
    }
    return profile;
}

// No list means all statistics, while an empty list means none. Names the player has no value for
// are left out, not reported as 0.
nlohmann::json statisticsOf(Sql& sql, const std::string& playerId,
                            const std::optional<std::vector<std::string>>& names) {
    nlohmann::json out = nlohmann::json::array();
    auto rows = sql.query("SELECT name, value, version FROM statistics WHERE player_id = $1 ORDER BY name",
                          {playerId});
    for (const auto& row : rows) {
        if (names && std::find(names->begin(), names->end(), row.text(0)) == names->end()) continue;
        out.push_back(
            {{"StatisticName", row.text(0)}, {"Value", row.integer(1)}, {"Version", row.integer(2)}});
    }
    return out;
}

// Starts as an object so that a player without data gives {} and not null. As in statisticsOf, a
// missing key list selects everything and an empty one nothing.
nlohmann::json userDataOf(Sql& sql, const std::string& playerId,
                          const std::optional<std::vector<std::string>>& keys, bool publicOnly) {
    nlohmann::json out = nlohmann::json::object();
    auto rows =
        sql.query("SELECT key, value, permission, updated FROM user_data WHERE player_id = $1 ORDER BY key",
                  {playerId});
    for (const auto& row : rows) {
        if (keys && std::find(keys->begin(), keys->end(), row.text(0)) == keys->end()) continue;
        // Compares the exact stored text, so any other permission counts as private. A hidden key
        // is simply absent, and the caller cannot tell it from one that was never set.
        if (publicOnly && row.text(2) != "Public") continue;
        out[row.text(0)] = {
            {"Value", row.text(1)}, {"LastUpdated", isoTime(row.integer(3))}, {"Permission", row.text(2)}};
    }
    return out;
}

// An unknown player gives 0, the same as the column's default for a new one; use playerExists
// where the difference matters.
int64_t dataVersionOf(Sql& sql, const std::string& playerId) {
    auto rows = sql.query("SELECT data_version FROM players WHERE id = $1", {playerId});
    return rows.empty() ? 0 : rows[0].integer(0);
}

nlohmann::json currenciesOf(Sql& sql, const std::string& playerId, const std::vector<std::string>& codes) {
    nlohmann::json out = nlohmann::json::object();
    // Each requested code starts at 0, so a player without a row still gets an answer. For codes A
    // and B with a stored balance of 50 for A and 7 for C, the result is A 50 and B 0; C was not
    // asked for.
    for (const auto& code : codes) out[code] = 0;
    for (const auto& row :
         sql.query("SELECT code, balance FROM currencies WHERE player_id = $1", {playerId})) {
        if (out.contains(row.text(0))) out[row.text(0)] = row.integer(1);
    }
    return out;
}

// Optional fields are left out when NULL instead of being sent as null, and an empty avatar
// address counts as none. An unknown player throws AccountNotFound, as in playerProfile.
nlohmann::json accountInfo(Sql& sql, const std::string& playerId) {
    auto rows = sql.query(
        "SELECT display_name, avatar_url, created, last_login, username, email FROM players WHERE id = $1",
        {playerId});
    if (rows.empty()) throw badRequest(ErrorCode::AccountNotFound, "User not found");
    const auto& row = rows[0];
    nlohmann::json titleInfo = {{"Created", isoTime(row.integer(2))}};
    if (!row.isNull(0)) titleInfo["DisplayName"] = row.text(0);
    if (!row.isNull(1) && !row.text(1).empty()) titleInfo["AvatarUrl"] = row.text(1);
    if (!row.isNull(3)) titleInfo["LastLogin"] = isoTime(row.integer(3));
    nlohmann::json info = {
        {"PlayFabId", playerId}, {"Created", isoTime(row.integer(2))}, {"TitleInfo", titleInfo}};
    if (!row.isNull(4)) info["Username"] = row.text(4);
    if (!row.isNull(5)) info["PrivateInfo"] = {{"Email", row.text(5)}};
    // There is one slot per kind, so with several identities of a kind the last in user_id order
    // wins: custom ids "a" and "b" show "b". The ORDER BY keeps that choice the same from call to
    // call.
    for (const auto& identity : sql.query(
             "SELECT kind, user_id FROM identities WHERE player_id = $1 ORDER BY user_id", {playerId})) {
        const auto& kind = identity.text(0);
        if (kind == platform::custom) info["CustomIdInfo"] = {{"CustomId", identity.text(1)}};
        if (kind == platform::device) info["AndroidDeviceInfo"] = {{"AndroidDeviceId", identity.text(1)}};
        if (kind == platform::facebook) info["FacebookInfo"] = {{"FacebookId", identity.text(1)}};
        if (kind == platform::google) info["GoogleInfo"] = {{"GoogleId", identity.text(1)}};
    }
    return info;
}

}  // namespace wbserver
