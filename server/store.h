// The server's records over the storage connection: the schema, players and their identities, session
// tickets, and the pieces of a player shared by several calls (profile, statistics, data, currencies).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/database.h"
#include "server/server.h"

namespace wbserver {

// Identity kinds a player can sign in with; the names are stored.
namespace platform {
inline constexpr const char* device = "AndroidDevice";
inline constexpr const char* custom = "Custom";
inline constexpr const char* facebook = "Facebook";
inline constexpr const char* google = "Google";
}  // namespace platform

void createSchema(Database& db);

// ISO-8601 UTC with milliseconds, e.g. "2026-12-24T19:30:00.000Z".
std::string isoTime(int64_t millis);

struct LoginOutcome {
    std::string playerId;
    bool newlyCreated = false;
    std::optional<int64_t> previousLogin;
};

// Finds the player owning an identity, or makes one when `create` is set (AccountNotFound otherwise).
// Safe against another process making the same player at the same time. `beforeCreating`, when given, runs
// just before a new player is made (and may refuse by throwing).
LoginOutcome signInWithIdentity(Sql& sql, const std::string& kind, const std::string& userId, bool create,
                                int64_t now, const std::function<void()>& beforeCreating = {});
// Removes every expired ticket at once; the number removed.
int64_t removeExpiredTickets(Sql& sql, int64_t now);
// A session ticket: handed to the client; only its digest is stored. Made before the transaction that
// stores it, so that the random draw and the hash are not done while the store's writer waits.
struct NewTicket {
    std::string ticket;
    std::string digest;
};
NewTicket makeTicket();
void storeTicket(Sql& sql, const NewTicket& ticket, const std::string& playerId, int64_t expires);
// The player a ticket belongs to, when it is known and not expired.
std::optional<std::string> playerOfTicket(Sql& sql, const std::string& ticket, int64_t now);
// The same by the ticket's digest, with the ticket's expiry (milliseconds).
std::optional<std::pair<std::string, int64_t>> ticketByDigest(Sql& sql, const std::string& digest, int64_t now);

bool playerExists(Sql& sql, const std::string& playerId);
// Whether the profile constraints ask for `flag` ("ShowAvatarUrl" ...).
bool shownField(const nlohmann::json& constraints, const char* flag);
// The profile of a player whose display name and avatar are columns of `row`, by the constraints' Show*
// flags for those two fields (what playerProfile answers when nothing else is asked for).
nlohmann::json namedProfile(const std::string& playerId, const SqlRow& row, size_t nameColumn, size_t avatarColumn,
                            const nlohmann::json& constraints, const std::string& titleId);
// Profile fields by the constraints' Show* flags; without constraints only the display name. Linked
// identities (whose ids are sign-in secrets for a device or custom id), user name and e-mail are only ever
// shown to the player themself: `viewer` is the player asking.
nlohmann::json playerProfile(Sql& sql, const std::string& playerId, const nlohmann::json& constraints,
                             const std::string& titleId, const std::string& viewer);
nlohmann::json statisticsOf(Sql& sql, const std::string& playerId,
                            const std::optional<std::vector<std::string>>& names);
// Keys and values of a player's data; `publicOnly` hides private keys from other players.
nlohmann::json userDataOf(Sql& sql, const std::string& playerId,
                          const std::optional<std::vector<std::string>>& keys, bool publicOnly);
int64_t dataVersionOf(Sql& sql, const std::string& playerId);
nlohmann::json currenciesOf(Sql& sql, const std::string& playerId, const std::vector<std::string>& codes);
nlohmann::json accountInfo(Sql& sql, const std::string& playerId);

}  // namespace wbserver
