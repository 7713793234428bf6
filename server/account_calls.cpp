// Account calls: user name, e-mail and password added to an account; linking and unlinking identities;
// display name and avatar; the player's profile and combined info.
#include "server/api_error.h"
#include "server/client_api.h"
#include "server/dev_identity.h"
#include "server/passwords.h"
#include "server/store.h"

namespace wbserver {

namespace {

// Shared by the identity calls built further down, so a linked id and the id named when unlinking
// it obey the same bounds.
constexpr Length idLength{1, 100};

bool plausibleEmail(const std::string& email) {
    auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    auto dot = email.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 >= email.size()) return false;
    for (char c : email) {
        // Refuses spaces and control characters. Without the cast, bytes of 0x80 and above would
        // be negative where char is signed, and non-ASCII addresses would be refused here too.
        if (static_cast<unsigned char>(c) <= ' ') return false;
    }
    return email.size() <= 254;
}

bool plausibleUsername(const std::string& name) {
    if (name.size() < 3 || name.size() > 20) return false;
    for (char c : name) {
        // The cast is required: std::isalnum has undefined behaviour for negative values other
        // than EOF, which bytes of 0x80 and above can be as plain char.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

nlohmann::json addUsernamePassword(Call& call) {
    std::string username = call.fields.string("Username", {0, 100});
    std::string email = call.fields.string("Email", {0, 300});
    std::string password = call.fields.string("Password", {0, 200});
    if (!plausibleUsername(username)) throw badRequest(ErrorCode::InvalidUsername, "Invalid username");
    if (!plausibleEmail(email)) throw badRequest(ErrorCode::InvalidEmailAddress, "Invalid email address");
    if (password.size() < 6 || password.size() > 100)
        throw badRequest(ErrorCode::InvalidPassword, "Invalid password");
    auto hasUsername = call.inTransaction([&](Sql& sql) {
        return !sql.query("SELECT 1 FROM players WHERE id = $1 AND username IS NOT NULL", {call.playerId})
                    .empty();
    });
    if (hasUsername)
        throw badRequest(ErrorCode::AccountAlreadyLinked, "This account already has a user name");
    std::string hash;
    try {
        hash = hashPassword(password, call.config.passwordCost);  // slow: outside the transaction
    } catch (const PasswordChecksBusy&) {
        throw ApiError(429, ErrorCode::APIClientRequestRateLimitExceeded, "Too many password changes at once; try again later");
    }
    if (hash.empty()) throw ApiError(500, ErrorCode::UnknownError, "Cannot hash the password");
    call.inTransaction([&](Sql& sql) {
        if (!sql.query("SELECT 1 FROM players WHERE email = $1 AND id <> $2", {email, call.playerId})
                 .empty()) {
            throw badRequest(ErrorCode::EmailAddressNotAvailable, "Email address not available");
        }
        if (!sql.query("SELECT 1 FROM players WHERE username = $1 AND id <> $2", {username, call.playerId})
                 .empty()) {
            throw badRequest(ErrorCode::UsernameNotAvailable, "Username not available");
        }
        int64_t changed = 0;
        try {
            sql.savepoint([&] {
                changed = sql.execute(
                    "UPDATE players SET username = $2, email = $3, password_hash = $4 WHERE id = $1 AND "
                    "username IS NULL",
                    {call.playerId, username, email, hash});
            });
        } catch (const UniqueViolation&) {
            // Taken by a concurrent request between the checks and the update.
            throw badRequest(ErrorCode::UsernameNotAvailable, "Username or email address not available");
        }
        if (changed == 0)
            throw badRequest(ErrorCode::AccountAlreadyLinked, "This account already has a user name");
    });
    return {{"Username", username}};
}

// With `many`, a new identity is added beside the others of its kind. With `replace`, it silently
// takes the place of the old one. With `one`, an account that already has one is refused, unless
// the call is forced, and then the new one replaces it.
enum class PerPlayer { many, replace, one };

// Links an identity to the caller. An identity held by another player is refused with `claimed` unless
// `force` moves it here; `perPlayer` says how many of this kind an account may hold.
void linkIdentity(Sql& sql, const std::string& playerId, const char* kind, const std::string& userId,
                  bool force, ErrorCode claimed, PerPlayer perPlayer) {
    auto owner =
        sql.query("SELECT player_id FROM identities WHERE kind = $1 AND user_id = $2", {kind, userId});
    // Linking what is already linked here succeeds without a write, whatever `force` and
    // `perPlayer` say. It also has to come before the limit below, which would otherwise refuse a
    // repeated call under `one`.
    if (!owner.empty() && owner[0].text(0) == playerId) return;
    if (!owner.empty() && !force) {
        throw badRequest(claimed, "This identity is already linked to another account");
    }
    if (perPlayer != PerPlayer::many) {
        auto own =
            sql.query("SELECT user_id FROM identities WHERE player_id = $1 AND kind = $2", {playerId, kind});
        if (!own.empty() && perPlayer == PerPlayer::one && !force) {
            throw badRequest(ErrorCode::AccountAlreadyLinked,
                             "This account already has an identity of this kind");
        }
        // Reached under `replace`, or under `one` when the account has none of this kind or the
        // call is forced.
        sql.execute("DELETE FROM identities WHERE player_id = $1 AND kind = $2", {playerId, kind});
    }
    // Takes the identity from its former owner. An owner can exist here only if `force` was set,
    // as the unforced case has thrown above; with no owner this removes nothing.
    sql.execute("DELETE FROM identities WHERE kind = $1 AND user_id = $2", {kind, userId});
    try {
        sql.savepoint([&] {
            sql.execute("INSERT INTO identities (kind, user_id, player_id) VALUES ($1, $2, $3)",
                        {kind, userId, playerId});
        });
    } catch (const UniqueViolation&) {
        // Another request can insert the same identity after the lookup above. The unique key then
        // decides, and the loser gets the same answer as if the lookup had found the owner.
        throw badRequest(claimed, "This identity is already linked to another account");
    }
}

void unlinkIdentity(Sql& sql, const std::string& playerId, const char* kind,
                    const std::optional<std::string>& userId) {
    // Without a userId, the identities of this kind go all at once: a player with three linked
    // devices who names none loses all three. The player_id condition keeps a caller from removing
    // an identity that belongs to someone else.
    int64_t removed =
        userId ? sql.execute("DELETE FROM identities WHERE player_id = $1 AND kind = $2 AND user_id = $3",
                             {playerId, kind, *userId})
               : sql.execute("DELETE FROM identities WHERE player_id = $1 AND kind = $2", {playerId, kind});
    // An id linked to another player gets this same answer as one linked to nobody.
    if (removed == 0)
        throw badRequest(ErrorCode::AccountNotLinked, "No identity of this kind is linked to the account");
}

// Unlike linkById, this does not take the user id from the body: the body carries a token, and the
// id comes from the account that the token resolves to. `provider` selects how the token is looked
// up, `kind` the sort of identity stored.
nlohmann::json linkSocial(Call& call, const char* provider, const char* kind, const char* tokenField,
                          ErrorCode invalidToken) {
    std::string token = call.fields.string(tokenField, {1, 2048});
    bool force = call.fields.flag("ForceLink");
    call.inTransaction([&](Sql& sql) {
        auto account = call.identities.accountOfToken(sql, provider, token);
        if (!account) throw badRequest(invalidToken, "The access token could not be validated");
        // Compares the text of `kind`. Anything other than Facebook takes the Google id, so a
        // third provider would need its own branch here.
        const std::string& userId =
            std::string(kind) == platform::facebook ? account->facebookId : account->googleId;
        linkIdentity(sql, call.playerId, kind, userId, force, ErrorCode::LinkedAccountAlreadyClaimed,
                     PerPlayer::one);
    });
    return nlohmann::json::object();
}

// There is no query for the name beforehand. The database's uniqueness rule alone decides, so two
// players asking for one name at the same moment cannot both get it.
nlohmann::json updateDisplayName(Call& call) {
    std::string name = call.fields.string("DisplayName", {3, 25});
    call.inTransaction([&](Sql& sql) {
        try {
            sql.savepoint([&] {
                sql.execute("UPDATE players SET display_name = $2 WHERE id = $1", {call.playerId, name});
            });
        } catch (const UniqueViolation&) {
            throw badRequest(ErrorCode::NameNotAvailable, "Name not available");
        }
    });
    return {{"DisplayName", name}};
}

nlohmann::json updateAvatarUrl(Call& call) {
    std::string url = call.fields.string("ImageUrl", {0, 2048});
    call.inTransaction([&](Sql& sql) {
        // An empty address is stored as NULL, which clears the avatar.
        sql.execute("UPDATE players SET avatar_url = $2 WHERE id = $1",
                    {call.playerId, url.empty() ? SqlValue(nullptr) : SqlValue(url)});
    });
    return nlohmann::json::object();
}

// The player a reading call is about: the one named in the body, or the caller when none is named.
std::string targetPlayer(const Call& call) {
    return call.fields.optString("PlayFabId", {1, 64}).value_or(call.playerId);
}

nlohmann::json getPlayerProfile(Call& call) {
    std::string target = targetPlayer(call);
    const auto& constraints = call.fields.object("ProfileConstraints");
    return call.reading([&](Sql& sql) {
        return nlohmann::json{
            {"PlayerProfile", playerProfile(sql, target, constraints, call.config.titleId, call.playerId)}};
    });
}

nlohmann::json getPlayerCombinedInfo(Call& call) {
    std::string target = targetPlayer(call);
    if (!call.fields.body().contains("InfoRequestParameters")) {
        throw invalidField("InfoRequestParameters", "The InfoRequestParameters field is required.");
    }
    const auto& params = call.fields.object("InfoRequestParameters");
    if (target != call.playerId) {
        // Another player's private records stay private: only the profile is shared.
        RequestFields request(params);
        if (request.flag("GetUserAccountInfo") || request.flag("GetUserData") ||
            request.flag("GetUserVirtualCurrency")) {
            throw badRequest(ErrorCode::InvalidRequest, "Only the profile of another player can be read");
        }
    }
    return call.reading([&](Sql& sql) {
        if (!playerExists(sql, target)) throw badRequest(ErrorCode::AccountNotFound, "User not found");
        return nlohmann::json{{"PlayFabId", target},
                              {"InfoResultPayload", combinedInfo(sql, call, target, params, false)}};
    });
}

nlohmann::json getAccountInfo(Call& call) {
    return call.reading([&](Sql& sql) {
        return nlohmann::json{{"AccountInfo", accountInfo(sql, call.playerId)}};
    });
}

// A call linking the identity named by `field` of the body.
CallHandler linkById(const char* kind, const char* field, ErrorCode claimed, PerPlayer perPlayer) {
    // The handler outlives this function, so it captures by copy. For `kind` and `field` that
    // copies only the pointers, so they must point to text that lives as long as the table, as
    // string literals do.
    return [=](Call& call) {
        std::string id = call.fields.string(field, idLength);
        bool force = call.fields.flag("ForceLink");
        call.inTransaction(
            [&](Sql& sql) { linkIdentity(sql, call.playerId, kind, id, force, claimed, perPlayer); });
        return nlohmann::json::object();
    };
}

// A call unlinking the identity of `kind`, the one named by `field` when the body names one.
CallHandler unlinkById(const char* kind, const char* field) {
    return [=](Call& call) {
        // A null `field` means the call never reads an id from the body, and unlinkIdentity then
        // removes by kind alone.
        auto id = field ? call.fields.optString(field, idLength) : std::nullopt;
        call.inTransaction([&](Sql& sql) { unlinkIdentity(sql, call.playerId, kind, id); });
        return nlohmann::json::object();
    };
}

}  // namespace

// The `true` in each entry demands a ticket. These handlers need it, because they act on
// call.playerId, which is empty without one.
void addAccountCalls(CallTable& table) {
    table["AddUsernamePassword"] = {true, addUsernamePassword};
    // A new custom id replaces the account's earlier one, whereas devices below accumulate.
    table["LinkCustomID"] = {true, linkById(platform::custom, "CustomId",
                                            ErrorCode::LinkedIdentifierAlreadyClaimed, PerPlayer::replace)};
    table["UnlinkCustomID"] = {true, unlinkById(platform::custom, "CustomId")};
    table["LinkAndroidDeviceID"] = {true, linkById(platform::device, "AndroidDeviceId",
                                                   ErrorCode::LinkedAccountAlreadyClaimed, PerPlayer::many)};
    table["UnlinkAndroidDeviceID"] = {true, unlinkById(platform::device, "AndroidDeviceId")};
    table["LinkFacebookAccount"] = {true, [](Call& call) {
                                        return linkSocial(call, "facebook", platform::facebook, "AccessToken",
                                                          ErrorCode::InvalidFacebookToken);
                                    }};
    table["LinkGoogleAccount"] = {true, [](Call& call) {
                                      return linkSocial(call, "google", platform::google, "ServerAuthCode",
                                                        ErrorCode::InvalidGoogleToken);
                                  }};
    // No field is named because linkSocial allows one such identity per account, so the kind is
    // enough to find it.
    table["UnlinkFacebookAccount"] = {true, unlinkById(platform::facebook, nullptr)};
    table["UnlinkGoogleAccount"] = {true, unlinkById(platform::google, nullptr)};
    table["UpdateUserTitleDisplayName"] = {true, updateDisplayName};
    table["UpdateAvatarUrl"] = {true, updateAvatarUrl};
    table["GetPlayerProfile"] = {true, getPlayerProfile};
    table["GetPlayerCombinedInfo"] = {true, getPlayerCombinedInfo};
    table["GetAccountInfo"] = {true, getAccountInfo};
}

}  // namespace wbserver
