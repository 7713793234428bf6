// Sign-in calls: device, custom id, e-mail and password, and the two social identities. Each makes the
// account when asked to (`CreateAccount`), issues a session ticket and answers the combined info asked for.
#include "server/api_error.h"
#include "server/guessing_limits.h"
#include "server/client_api.h"
#include "server/dev_identity.h"
#include "server/passwords.h"
#include "server/store.h"
#include "server/ticket_memory.h"

namespace wbserver {

namespace {

constexpr Length idLength{1, 100};

// The login handlers call this first, so a request for another title is refused before any account
// is looked up.
void checkTitle(const Call& call) {
    std::string title = call.fields.string("TitleId", {1, 64});
    if (title != call.config.titleId) throw badRequest(ErrorCode::InvalidTitleId, "Invalid title id");
}

// What a sign-in makes before its transaction: the ticket and the entity token.
struct SignInParts {
    NewTicket ticket;
    std::string entityToken;
    int64_t expires = 0;
};

SignInParts prepareSignIn(const Call& call) {
    return {makeTicket(), randomHex(32), call.now + call.config.ticketLifetimeSeconds * 1000};
}

// What the transaction found: the player, and the combined info asked for.
struct SignedIn {
    LoginOutcome outcome;
    std::optional<nlohmann::json> info;
};

// Inside the sign-in's transaction: stores the ticket and reads the info asked for.
SignedIn finishSignIn(Sql& sql, const Call& call, LoginOutcome outcome, const SignInParts& parts) {
    storeTicket(sql, parts.ticket, outcome.playerId, parts.expires);
    SignedIn done{std::move(outcome), std::nullopt};
    if (call.fields.body().contains("InfoRequestParameters")) {
        done.info = combinedInfo(sql, call, done.outcome.playerId, call.fields.object("InfoRequestParameters"),
                                 done.outcome.newlyCreated);
    }
    return done;
}

// After the commit: the answer, and the new ticket known to this process from now on.
nlohmann::json loginResult(const Call& call, SignedIn done, const SignInParts& parts) {
    const LoginOutcome& outcome = done.outcome;
    if (call.tickets) call.tickets->remember(parts.ticket.digest, outcome.playerId, parts.expires);
    nlohmann::json result = {
        {"PlayFabId", outcome.playerId},
        {"SessionTicket", parts.ticket.ticket},
        {"NewlyCreated", outcome.newlyCreated},
        {"SettingsForUser",
         {{"NeedsAttribution", false}, {"GatherDeviceInfo", false}, {"GatherFocusInfo", false}}},
    };
    if (outcome.previousLogin) result["LastLoginTime"] = isoTime(*outcome.previousLogin);
    // The entity sign-in the real service makes with every login. No entity call is served here, so the
    // token opens nothing; the entity id is fixed per player.
    std::string entityId = sha256Hex("title_player_account:" + outcome.playerId).substr(0, 16);
    for (char& c : entityId) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    result["EntityToken"] = {
        {"EntityToken", parts.entityToken},
        {"TokenExpiration", isoTime(parts.expires)},
        {"Entity", {{"Id", entityId}, {"Type", "title_player_account"}, {"TypeString", "title_player_account"}}}};
    if (done.info) result["InfoResultPayload"] = std::move(*done.info);
    return result;
}

ApiError tooMany(const std::string& message) {
    return ApiError(429, ErrorCode::APIClientRequestRateLimitExceeded, message);
}

// Refuses a new account beyond the address's allowance.
std::function<void()> accountAllowance(const Call& call) {
    return [&call] {
        if (!call.limits.allowNewAccount(call.address, call.now))
            throw tooMany("Too many new accounts from this address; try again later");
    };
}

nlohmann::json signIn(Call& call, const char* kind, const std::string& userId, bool create) {
    const SignInParts parts = prepareSignIn(call);
    auto allowance = accountAllowance(call);
    return loginResult(call, call.inTransaction([&](Sql& sql) {
        return finishSignIn(sql, call, signInWithIdentity(sql, kind, userId, create, call.now, allowance), parts);
    }), parts);
}

// Checks the request's shape before anything is looked up.
void checkInfoParameters(const Call& call) {
    // The values read here are dropped because only the checks matter. loginResult later passes
    // the same object to combinedInfo.
    RequestFields info(call.fields.object("InfoRequestParameters"));
    info.object("ProfileConstraints");
    info.optStrings("UserDataKeys", 100, {1, 64});
    info.optStrings("PlayerStatisticNames", 100, {1, 64});
}

nlohmann::json loginWithDevice(Call& call) {
    checkTitle(call);
    checkInfoParameters(call);
    std::string device = call.fields.string("AndroidDeviceId", idLength);
    // OS and AndroidDevice are only checked for length; the device id alone selects the player.
    call.fields.optString("OS", {0, 200});
    call.fields.optString("AndroidDevice", {0, 200});
    return signIn(call, platform::device, device, call.fields.flag("CreateAccount"));
}

nlohmann::json loginWithCustomId(Call& call) {
    checkTitle(call);
    checkInfoParameters(call);
    std::string id = call.fields.string("CustomId", idLength);
    return signIn(call, platform::custom, id, call.fields.flag("CreateAccount"));
}

nlohmann::json loginWithEmail(Call& call) {
    checkTitle(call);
    checkInfoParameters(call);
    std::string email = call.fields.string("Email", {3, 254});
    std::string password = call.fields.string("Password", {6, 100});
    // After a few wrong passwords for an account, or from an address, each try waits longer: the wait is
    // checked before the password, so a guesser learns nothing while it lasts. The check's place is taken
    // first, so tries arriving together cannot all be checked before the first wrong one is counted; an
    // error on the way gives the place back uncounted.
    std::string account = "email:" + email;
    for (char& c : account) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PasswordAttempt attempt(call.limits, account, call.address, call.now);
    if (int64_t wait = attempt.wait(); wait > 0) {
        throw tooMany("Too many wrong passwords; try again in " + std::to_string((wait + 999) / 1000) + " s");
    }
    auto found = call.inTransaction([&](Sql& sql) {
        return sql.query("SELECT id, password_hash FROM players WHERE email = $1", {email});
    });
    if (found.empty()) {
        attempt.failed();
        throw badRequest(ErrorCode::AccountNotFound, "User not found");
    }
    // The slow hash check runs outside any transaction.
    bool right = false;
    try {
        right = verifyPassword(found[0].text(1), password);
    } catch (const PasswordChecksBusy&) {
        throw tooMany("Too many sign-ins at once; try again later");
    }
    if (!right) {
        attempt.failed();
        throw badRequest(ErrorCode::InvalidEmailOrPassword, "Invalid email address or password");
    }
    attempt.accepted();
    std::string playerId = found[0].text(0);
    const SignInParts parts = prepareSignIn(call);
    return loginResult(call, call.inTransaction([&](Sql& sql) {
        if (!playerExists(sql, playerId)) throw badRequest(ErrorCode::AccountNotFound, "User not found");
        LoginOutcome outcome{playerId, false, std::nullopt};
        auto rows = sql.query("SELECT last_login FROM players WHERE id = $1", {playerId});
        if (!rows[0].isNull(0)) outcome.previousLogin = rows[0].integer(0);
        sql.execute("UPDATE players SET last_login = $2 WHERE id = $1", {playerId, call.now});
        return finishSignIn(sql, call, outcome, parts);
    }), parts);
}

nlohmann::json loginWithSocial(Call& call, const char* provider, const char* kind, const char* tokenField,
                               ErrorCode invalidToken) {
    checkTitle(call);
    checkInfoParameters(call);
    std::string token = call.fields.string(tokenField, {1, 2048});
    bool create = call.fields.flag("CreateAccount");
    const SignInParts parts = prepareSignIn(call);
    auto allowance = accountAllowance(call);
    return loginResult(call, call.inTransaction([&](Sql& sql) {
        auto account = call.identities.accountOfToken(sql, provider, token);
        if (!account) throw badRequest(invalidToken, "The access token could not be validated");
        const std::string& userId =
            std::string(kind) == platform::facebook ? account->facebookId : account->googleId;
        return finishSignIn(sql, call, signInWithIdentity(sql, kind, userId, create, call.now, allowance), parts);
    }), parts);
}

}  // namespace

void addLoginCalls(CallTable& table) {
    table["LoginWithAndroidDeviceID"] = {false, loginWithDevice};
    table["LoginWithCustomID"] = {false, loginWithCustomId};
    table["LoginWithEmailAddress"] = {false, loginWithEmail};
    // The social entries need lambdas because loginWithSocial takes more than the Call a table
    // entry receives.
    table["LoginWithFacebook"] = {false, [](Call& call) {
                                      return loginWithSocial(call, "facebook", platform::facebook,
                                                             "AccessToken", ErrorCode::InvalidFacebookToken);
                                  }};
    table["LoginWithGoogleAccount"] = {false, [](Call& call) {
                                           return loginWithSocial(call, "google", platform::google,
                                                                  "ServerAuthCode",
                                                                  ErrorCode::InvalidGoogleToken);
                                       }};
}

}  // namespace wbserver
