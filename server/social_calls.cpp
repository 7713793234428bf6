// Friends (the Facebook stand-in's friends who play too) and leaderboards. A leaderboard is one statistic
// ordered by value, highest first; equal values keep the order in which players reached them. Positions
// count from 0 over the whole board.
#include <algorithm>
#include <climits>
#include <map>

#include "server/api_error.h"
#include "server/board_bands.h"
#include "server/client_api.h"
#include "server/dev_identity.h"
#include "server/store.h"

namespace wbserver {

namespace {

// A request for more entries than this is trimmed, not refused.
constexpr int64_t maxResults = 100;

// Position is the rank on the whole board. neighbours() leaves it at 0, and its caller fills it
// in.
struct BoardEntry {
    std::string playerId;
    int64_t value = 0;
    int64_t updated = 0;
    int64_t position = 0;
};

// Either field can ask for the friends. When the flag is true the second field is not read, so its
// type and length go unchecked.
bool wantsFacebookFriends(const Call& call) {
    if (call.fields.flag("IncludeFacebookFriends")) return true;
    // The names are searched for inside the text, so a list such as "Steam,Facebook" matches as
    // well.
    auto platforms = call.fields.optString("ExternalPlatformFriends", {0, 100});
    return platforms &&
           (platforms->find("Facebook") != std::string::npos || platforms->find("All") != std::string::npos);
}

// The caller's Facebook friends who have an account here, with their Facebook id and full name.
std::vector<std::pair<std::string, DevAccountRecord>> facebookFriends(Sql& sql, Call& call) {
    std::vector<std::pair<std::string, DevAccountRecord>> out;
    // The way to the friends goes from the caller's player id to their Facebook id, from there to
    // the development account, then to its friends, and from each friend's Facebook id back to a
    // player id. A caller without a linked identity or account gets an empty list.
    auto own = sql.query("SELECT user_id FROM identities WHERE player_id = $1 AND kind = $2",
                         {call.playerId, platform::facebook});
    if (own.empty()) return out;
    auto accounts = sql.query("SELECT name FROM dev_accounts WHERE facebook_id = $1", {own[0].text(0)});
    if (accounts.empty()) return out;
    for (auto& friendAccount : call.identities.friendsOf(sql, accounts[0].text(0))) {
        auto player = sql.query("SELECT player_id FROM identities WHERE kind = $1 AND user_id = $2",
                                {platform::facebook, friendAccount.facebookId});
        // A friend who has no player here is left out, and so is the caller.
        if (!player.empty() && player[0].text(0) != call.playerId)
            out.emplace_back(player[0].text(0), friendAccount);
    }
    return out;
}

nlohmann::json getFriendsList(Call& call) {
    bool facebook = wantsFacebookFriends(call);
    const auto& constraints = call.fields.object("ProfileConstraints");
    bool withProfile = call.fields.body().contains("ProfileConstraints");
    return call.reading([&](Sql& sql) {
        nlohmann::json friends = nlohmann::json::array();
        if (facebook) {
            for (const auto& [playerId, account] : facebookFriends(sql, call)) {
                nlohmann::json info = {
                    {"FriendPlayFabId", playerId},
                    {"FacebookInfo", {{"FacebookId", account.facebookId}, {"FullName", account.firstName}}},
                    {"Tags", nlohmann::json::array()}};
                auto names =
                    sql.query("SELECT display_name FROM players WHERE id = $1", {playerId});
                if (!names.empty() && !names[0].isNull(0)) info["TitleDisplayName"] = names[0].text(0);
                if (withProfile)
                    info["Profile"] = playerProfile(sql, playerId, constraints, call.config.titleId, call.playerId);
                friends.push_back(std::move(info));
            }
        }
        return nlohmann::json{{"Friends", friends}};
    });
}

// Nullopt when the player has no value in this statistic. The position takes a second query, which
// counts the players ranked ahead.
std::optional<BoardEntry> entryOf(Sql& sql, const std::string& statistic, const std::string& playerId) {
    auto rows = sql.query("SELECT value, updated FROM statistics WHERE name = $1 AND player_id = $2",
                          {statistic, playerId});
    if (rows.empty()) return std::nullopt;
    BoardEntry entry{playerId, rows[0].integer(0), rows[0].integer(1), 0};
    entry.position = playersAbove(sql, statistic, entry.value, entry.updated, playerId);
    return entry;
}

// Up to `limit` entries ranked just before (`above`) or just after an entry, nearest first. Each query
// walks the board's index from the entry outwards, so the cost does not grow with the board.
std::vector<BoardEntry> neighbours(Sql& sql, const std::string& statistic, const BoardEntry& own, int64_t limit,
                                   bool above) {
    std::vector<BoardEntry> out;
    auto add = [&](const std::vector<SqlRow>& rows) {
        for (const auto& row : rows) out.push_back({row.text(0), row.integer(1), row.integer(2), 0});
    };
    // Ties are ranked by time and then by id. Going upwards the order is reversed to get the
    // nearest first: for an entry updated at 200, ties from 150 and 100 come back as 150, then
    // 100.
    const char* ties = above ? "SELECT player_id, value, updated FROM statistics WHERE name = $1 AND value = $2 AND "
                               "(updated < $3 OR (updated = $3 AND player_id < $4)) "
                               "ORDER BY updated DESC, player_id DESC LIMIT $5"
                             : "SELECT player_id, value, updated FROM statistics WHERE name = $1 AND value = $2 AND "
                               "(updated > $3 OR (updated = $3 AND player_id > $4)) "
                               "ORDER BY updated, player_id LIMIT $5";
    // The nearest higher value is the smallest one above, hence the ascending order. Among players
    // sharing that value the latest ranks lowest and so comes first.
    const char* beyond = above ? "SELECT player_id, value, updated FROM statistics WHERE name = $1 AND value > $2 "
                                 "ORDER BY value, updated DESC, player_id DESC LIMIT $3"
                               : "SELECT player_id, value, updated FROM statistics WHERE name = $1 AND value < $2 "
                                 "ORDER BY value DESC, updated, player_id LIMIT $3";
    // A page of one entry asks for no neighbours and needs no query.
    if (limit <= 0) return out;
    // Ties lie closer than other values, so they are taken first and the second query only fills
    // the rest: with a limit of 4 and 3 ties it fetches 1.
    add(sql.query(ties, {statistic, own.value, own.updated, own.playerId, limit}));
    const int64_t left = limit - static_cast<int64_t>(out.size());
    if (left > 0) add(sql.query(beyond, {statistic, own.value, left}));
    return out;
}

// Must sort exactly as neighbours() does, or the two leaderboard calls would disagree on ranks. A
// start past the end of the board gives an empty list.
std::vector<BoardEntry> window(Sql& sql, const std::string& statistic, int64_t start, int64_t count) {
    std::vector<BoardEntry> out;
    auto rows = sql.query(
        "SELECT player_id, value, updated FROM statistics WHERE name = $1 "
        "ORDER BY value DESC, updated, player_id LIMIT $2 OFFSET $3",
        {statistic, count, start});
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows come back in board order from the offset on, so with start 20 the third row has
        // position 22.
        out.push_back(
            {rows[i].text(0), rows[i].integer(1), rows[i].integer(2), start + static_cast<int64_t>(i)});
    }
    return out;
}

nlohmann::json boardAnswer(Sql& sql, const Call& call, const std::vector<BoardEntry>& entries) {
    bool withProfile = call.fields.body().contains("ProfileConstraints");
    const auto& constraints = call.fields.object("ProfileConstraints");
    // Names and avatars of the whole page in one query; other profile fields are read player by player.
    bool nameAndAvatarOnly = true;
    for (const auto& [flag, value] : constraints.items())
        nameAndAvatarOnly = nameAndAvatarOnly && (flag == "ShowDisplayName" || flag == "ShowAvatarUrl");
    std::map<std::string, SqlRow> players;
    if (!entries.empty()) {
        std::string list;
        std::vector<SqlValue> ids;
        for (const auto& entry : entries) {
            ids.emplace_back(entry.playerId);
            list += (list.empty() ? "$" : ", $") + std::to_string(ids.size());
        }
        for (auto& row : sql.query("SELECT id, display_name, avatar_url FROM players WHERE id IN (" + list + ")", ids))
            players.emplace(row.text(0), std::move(row));
    }
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries) {
        nlohmann::json row = {
            {"PlayFabId", entry.playerId}, {"StatValue", entry.value}, {"Position", entry.position}};
        auto player = players.find(entry.playerId);
        if (player != players.end() && !player->second.isNull(1)) row["DisplayName"] = player->second.text(1);
        if (withProfile) {
            row["Profile"] = nameAndAvatarOnly && player != players.end()
                                 ? namedProfile(entry.playerId, player->second, 1, 2, constraints, call.config.titleId)
                                 : playerProfile(sql, entry.playerId, constraints, call.config.titleId, call.playerId);
        }
        list.push_back(std::move(row));
    }
    return {{"Leaderboard", list}, {"Version", 0}};
}

struct BoardRequest {
    std::string statistic;
    int64_t count = 10;
};

BoardRequest readBoardRequest(const Call& call) {
    // The result is dropped; the call is here so that constraints of the wrong kind are refused
    // before a transaction starts.
    call.fields.object("ProfileConstraints");
    // An absent count gives 10, and 500 is cut to 100; 0 is refused by the range check.
    return {call.fields.string("StatisticName", {1, 64}),
            std::min(call.fields.optInt("MaxResultsCount", 1, INT32_MAX).value_or(10), maxResults)};
}

nlohmann::json getLeaderboard(Call& call) {
    auto request = readBoardRequest(call);
    int64_t start = call.fields.integer("StartPosition", 0, INT32_MAX);
    return call.reading([&](Sql& sql) {
        return boardAnswer(sql, call, window(sql, request.statistic, start, request.count));
    });
}

// The window keeps the player in its middle where it can; near the top or the bottom of the board it
// slides so that it stays full. A player without a value sees the top of the board.
nlohmann::json getLeaderboardAroundPlayer(Call& call) {
    auto request = readBoardRequest(call);
    std::string target = call.fields.optString("PlayFabId", {1, 64}).value_or(call.playerId);
    return call.reading([&](Sql& sql) {
        auto own = entryOf(sql, request.statistic, target);
        if (!own) return boardAnswer(sql, call, window(sql, request.statistic, 0, request.count));
        const int64_t others = request.count - 1;
        auto above = neighbours(sql, request.statistic, *own, others, true);
        auto below = neighbours(sql, request.statistic, *own, others, false);
        // The player in the middle; near an end of the board the window slides to stay full.
        const int64_t aboveCount = static_cast<int64_t>(above.size()), belowCount = static_cast<int64_t>(below.size());
        int64_t takeAbove = std::min(aboveCount, others / 2);
        const int64_t takeBelow = std::min(belowCount, others - takeAbove);
        takeAbove = std::min(aboveCount, others - takeBelow);
        std::vector<BoardEntry> entries(above.rend() - takeAbove, above.rend());
        entries.push_back(*own);
        entries.insert(entries.end(), below.begin(), below.begin() + takeBelow);
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].position = own->position - takeAbove + static_cast<int64_t>(i);
        return boardAnswer(sql, call, entries);
    });
}

nlohmann::json getFriendLeaderboard(Call& call) {
    auto request = readBoardRequest(call);
    int64_t start = call.fields.integer("StartPosition", 0, INT32_MAX);
    bool facebook = wantsFacebookFriends(call) || !call.fields.body().contains("ExternalPlatformFriends");
    return call.reading([&](Sql& sql) {
        std::vector<BoardEntry> entries;
        if (auto own = entryOf(sql, request.statistic, call.playerId)) entries.push_back(*own);
        if (facebook) {
            for (const auto& [playerId, account] : facebookFriends(sql, call)) {
                if (auto entry = entryOf(sql, request.statistic, playerId)) entries.push_back(*entry);
            }
        }
        std::sort(entries.begin(), entries.end(),
                  [](const BoardEntry& a, const BoardEntry& b) { return a.position < b.position; });
        entries.erase(
            std::unique(entries.begin(), entries.end(),
                        [](const BoardEntry& a, const BoardEntry& b) { return a.playerId == b.playerId; }),
            entries.end());
        std::vector<BoardEntry> page;
        for (int64_t i = start;
             i < static_cast<int64_t>(entries.size()) && static_cast<int64_t>(page.size()) < request.count;
             ++i) {
            page.push_back(entries[i]);
        }
        return boardAnswer(sql, call, page);
    });
}

}  // namespace

// The leading true makes serveCall demand a valid ticket, so these handlers can rely on
// call.playerId being the signed-in player.
void addSocialCalls(CallTable& table) {
    table["GetFriendsList"] = {true, getFriendsList};
    table["GetLeaderboard"] = {true, getLeaderboard};
    table["GetLeaderboardAroundPlayer"] = {true, getLeaderboardAroundPlayer};
    table["GetFriendLeaderboard"] = {true, getFriendLeaderboard};
}

}  // namespace wbserver
