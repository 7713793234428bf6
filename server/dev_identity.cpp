#include "server/dev_identity.h"

#include "server/http_transport.h"
#include <sodium.h>

#include <chrono>

#include "server/api_error.h"
#include "server/passwords.h"
#include "server/png_writer.h"
#include "server/request_fields.h"

namespace wbserver {

// Milliseconds since the Unix epoch. A clock set in the config replaces the system clock, which
// moves token expiry and the feed's hourly window together.
int64_t serverNow(const ServerConfig& config) {
    if (config.clock) return config.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

bool plausibleName(const std::string& name) {
    if (name.size() < 3 || name.size() > 32) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

// The first digit is 1 to 9, so the text never starts with zero and keeps its length if read as a
// number. randombytes_uniform(9) yields 0 to 8, evenly spread.
std::string randomDigits(int count) {
    std::string out;
    out += static_cast<char>('1' + randombytes_uniform(9));
    while (static_cast<int>(out.size()) < count) out += static_cast<char>('0' + randombytes_uniform(10));
    return out;
}

// Reads columns by position, so a query whose rows come here must select name, first name,
// Facebook id and Google id in that order.
DevAccountRecord recordOf(const SqlRow& row) {
    return {row.text(0), row.text(1), row.text(2), row.text(3)};
}

constexpr const char* accountColumns = "name, first_name, facebook_id, google_id";

}  // namespace

int64_t DevIdentity::now() const {
    return serverNow(config_);
}

// Inserts the account in a transaction of its own. Friendships follow in separate transactions
// because addFriends needs the account to be there already, so a failing friend returns false
// while the account and the friendships before it stay stored.
bool DevIdentity::addAccount(const DevAccount& account, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!plausibleName(account.name))
        return fail("a development account name is 3 to 32 letters, digits, '_' or '-'");
    if (account.password.size() < 6 || account.password.size() > 100)
        return fail("a password is 6 to 100 characters");
    std::string firstName = account.firstName.empty() ? account.name : account.firstName;
    auto firstLength = utf8Length(firstName);
    if (!firstLength || *firstLength > 64) return fail("a first name is at most 64 characters of UTF-8 text");
    // Done before the transaction, so a repeated run does not pay for the hash again.
    std::string hash = hashPassword(account.password, config_.passwordCost);
    if (hash.empty()) return fail("cannot hash the password");
    try {
        db_.transaction([&](Sql& sql) {
            sql.execute(
                "INSERT INTO dev_accounts (name, password_hash, first_name, facebook_id, google_id) VALUES "
                "($1, $2, $3, $4, $5)",
                {account.name, hash, firstName, randomDigits(15), randomDigits(21)});
        });
    } catch (const UniqueViolation&) {
        // This handler must come before the DatabaseError one, since UniqueViolation derives from
        // it and would be caught there.
        return fail("a development account named " + account.name + " already exists");
    } catch (const DatabaseError& e) {
        return fail(e.what());
    }
    for (const auto& friendName : account.friends) {
        if (!addFriends(account.name, friendName, error)) return false;
    }
    return true;
}

// Stores the friendship once in each direction, which lets friendsOf search by one column. For
// accounts red and blue the rows are (red, blue) and (blue, red).
bool DevIdentity::addFriends(const std::string& name, const std::string& friendName, std::string* error) {
    if (name == friendName) {
        if (error) *error = "an account cannot be its own friend";
        return false;
    }
    try {
        bool known = true;
        db_.transaction([&](Sql& sql) {
            auto rows = sql.query("SELECT COUNT(*) FROM dev_accounts WHERE name = $1 OR name = $2",
                                  {name, friendName});
            if (rows[0].integer(0) != 2) {
                known = false;
                return;
            }
            // A row that clashes with a stored one is skipped instead of raising UniqueViolation,
            // so repeating a call is no error.
            const char* insert =
                "INSERT INTO dev_friends (name, friend) VALUES ($1, $2) ON CONFLICT DO NOTHING";
            sql.execute(insert, {name, friendName});
            sql.execute(insert, {friendName, name});
        });
        if (!known) {
            if (error) *error = "no development account named " + name + " or " + friendName;
            return false;
        }
    } catch (const DatabaseError& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

bool DevIdentity::issueToken(const std::string& provider, const std::string& name,
                             const std::string& password, DevToken* token, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (provider != "facebook" && provider != "google") return fail("the provider is facebook or google");
    std::optional<SqlRow> found;
    db_.transaction([&](Sql& sql) {
        auto rows = sql.query(
            std::string("SELECT ") + accountColumns + ", password_hash FROM dev_accounts WHERE name = $1",
            {name});
        if (!rows.empty()) found = rows[0];
    });
    bool right = false;
    try {
        right = found && verifyPassword(found->text(4), password);
    } catch (const PasswordChecksBusy&) {
        return fail("too many sign-ins at once; try again later");
    }
    if (!right) return fail("wrong name or password");
    std::string secret = randomHex(32);
    int64_t expires = now() + config_.devTokenLifetimeSeconds * 1000;
    db_.transaction([&](Sql& sql) {
        sql.execute(
            "DELETE FROM dev_tokens WHERE digest IN (SELECT digest FROM dev_tokens WHERE expires <= $1 LIMIT "
            "16)",
            {now()});
        sql.execute("INSERT INTO dev_tokens (digest, provider, name, expires) VALUES ($1, $2, $3, $4)",
                    {sha256Hex(secret), provider, name, expires});
    });
    auto record = recordOf(*found);
    token->accessToken = secret;
    token->userId = provider == "facebook" ? record.facebookId : record.googleId;
    token->expiresInSeconds = config_.devTokenLifetimeSeconds;
    return true;
}

// Looks up the token's digest inside the caller's transaction. The provider must match as well, so
// a facebook token does not pass as a google one. Expiry is strict: a token whose expires equals
// now() is refused here and counts as expired for the cleanup in issueToken too.
std::optional<DevAccountRecord> DevIdentity::accountOfToken(Sql& sql, const std::string& provider,
                                                            const std::string& token) {
    if (token.empty() || token.size() > 2048) return std::nullopt;
    auto rows = sql.query(std::string("SELECT ") +
                              "a.name, a.first_name, a.facebook_id, a.google_id FROM dev_tokens t "
                              "JOIN dev_accounts a ON a.name = t.name WHERE t.digest = $1 AND t.provider = "
                              "$2 AND t.expires > $3",
                          {sha256Hex(token), provider, now()});
    if (rows.empty()) return std::nullopt;
    return recordOf(rows[0]);
}

std::vector<DevAccountRecord> DevIdentity::friendsOf(Sql& sql, const std::string& name) {
    std::vector<DevAccountRecord> out;
    for (const auto& row :
         sql.query("SELECT a.name, a.first_name, a.facebook_id, a.google_id FROM dev_friends f "
                   "JOIN dev_accounts a ON a.name = f.friend WHERE f.name = $1 ORDER BY a.name",
                   {name})) {
        out.push_back(recordOf(row));
    }
    return out;
}

void graphError(http::Response& res, int code, const std::string& message) {
    nlohmann::json body = {{"error",
                            {{"message", message},
                             {"type", code == 190 || code == 17 ? "OAuthException" : "GraphMethodException"},
                             {"code", code},
                             {"fbtrace_id", randomHex(6)}}}};
    res.status = 400;
    res.set_content(body.dump(), "application/json");
}

std::string graphToken(const http::Request& req) {
    auto header = req.get_header_value("Authorization");
    if (header.starts_with("Bearer ")) return header.substr(7);
    return req.has_param("access_token") ? req.get_param_value("access_token") : std::string();
}

namespace {

std::vector<std::string> fieldsOf(const http::Request& req, const char* fallback) {
    std::string list = req.has_param("fields") ? req.get_param_value("fields") : fallback;
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string field =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!field.empty()) out.push_back(field);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Mixes each byte of the id into a 32-bit hash and keeps the low 24 bits. Unsigned overflow wraps
// by definition, so one id and salt give the same colour on every run.
uint32_t colourOf(const std::string& id, int salt) {
    uint32_t h = 2166136261u + static_cast<uint32_t>(salt);
    for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h & 0xFFFFFF;
}

int sizeParam(const http::Request& req, const char* name, int fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::clamp(std::stoi(req.get_param_value(name)), 16, 512);
    } catch (const std::exception&) {
        return fallback;
    }
}

}  // namespace

void DevIdentity::installRoutes(http::Router& http, std::function<std::string()> baseUrl) {
    http.Post("/dev/token", [this](const http::Request& req, http::Response& res) {
        auto fail = [&](int status, const std::string& why) {
            res.status = status;
            res.set_content(nlohmann::json{{"error", "invalid_grant"}, {"error_description", why}}.dump(),
                            "application/json");
        };
        if (!req.get_header_value("Content-Type").starts_with("application/json")) {
            return fail(400, "the body must be application/json");
        }
        auto body = nlohmann::json::parse(req.body, nullptr, false);
        if (!body.is_object()) return fail(400, "the body must be a JSON object");
        RequestFields fields(body);
        DevToken token;
        std::string error;
        try {
            if (!issueToken(fields.string("provider", {1, 16}), fields.string("name", {1, 64}),
                            fields.string("password", {1, 200}), &token, &error)) {
                return fail(400, error);
            }
        } catch (const ApiError& e) {
            return fail(400, e.what());
        }
        res.set_content(nlohmann::json{{"access_token", token.accessToken},
                                       {"token_type", "bearer"},
                                       {"expires_in", token.expiresInSeconds},
                                       {"user_id", token.userId}}
                            .dump(),
                        "application/json");
    });

    // The signed-in user of either stand-in, for clients that show the provider's name and picture.
    http.Get("/dev/me", [this, baseUrl](const http::Request& req, http::Response& res) {
        std::string provider = req.has_param("provider") ? req.get_param_value("provider") : "facebook";
        std::optional<DevAccountRecord> account;
        db_.transaction([&](Sql& sql) { account = accountOfToken(sql, provider, graphToken(req)); });
        if (!account) return graphError(res, 190, "Invalid OAuth access token.");
        std::string id = provider == "google" ? account->googleId : account->facebookId;
        res.set_content(nlohmann::json{{"id", id},
                                       {"name", account->name},
                                       {"first_name", account->firstName},
                                       {"image_url", baseUrl() + "/graph/pictures/" + id + ".png"}}
                            .dump(),
                        "application/json");
    });

    const std::string version = R"(/graph(?:/v\d{1,2}\.\d{1,2})?)";
    http.Get(version + "/me", [this](const http::Request& req, http::Response& res) {
        std::optional<DevAccountRecord> account;
        db_.transaction([&](Sql& sql) { account = accountOfToken(sql, "facebook", graphToken(req)); });
        if (!account) return graphError(res, 190, "Error validating access token: the session is invalid.");
        nlohmann::json body = {{"id", account->facebookId}};
        for (const auto& field : fieldsOf(req, "id,name")) {
            if (field == "id") continue;
            if (field == "first_name" || field == "short_name") {
                body[field] = account->firstName;
            } else if (field == "name") {
                body[field] = account->firstName;
            } else {
                return graphError(res, 100, "(#100) Tried accessing nonexisting field (" + field + ")");
            }
        }
        res.set_content(body.dump(), "application/json");
    });

    http.Get(version + "/me/friends", [this](const http::Request& req, http::Response& res) {
        std::optional<DevAccountRecord> account;
        nlohmann::json data = nlohmann::json::array();
        size_t total = 0;
        db_.transaction([&](Sql& sql) {
            account = accountOfToken(sql, "facebook", graphToken(req));
            if (!account) return;
            auto friends = friendsOf(sql, account->name);
            total = friends.size();
            // Only friends who play too, as the real edge answers.
            for (const auto& f : friends) {
                if (sql.query("SELECT 1 FROM identities WHERE kind = 'Facebook' AND user_id = $1",
                              {f.facebookId})
                        .empty()) {
                    continue;
                }
                data.push_back({{"name", f.firstName}, {"id", f.facebookId}});
            }
        });
        if (!account) return graphError(res, 190, "Error validating access token: the session is invalid.");
        nlohmann::json body = {
            {"data", data},
            {"paging", {{"cursors", {{"before", "QVFI0"}, {"after", "QVFI" + std::to_string(data.size())}}}}},
            {"summary", {{"total_count", total}}}};
        res.set_content(body.dump(), "application/json");
    });

    http.Get(version + R"(/(\d{1,32})/picture)", [this, baseUrl](const http::Request& req,
                                                                 http::Response& res) {
        std::string id = req.matches[1];
        bool known = false;
        db_.transaction([&](Sql& sql) {
            known = !sql.query("SELECT 1 FROM dev_accounts WHERE facebook_id = $1 OR google_id = $1", {id})
                         .empty();
        });
        if (!known) return graphError(res, 100, "(#100) Unknown user id");
        int width = sizeParam(req, "width", 0), height = sizeParam(req, "height", 0);
        int size = std::max(width, height);
        if (size == 0) {
            std::string type = req.has_param("type") ? req.get_param_value("type") : "normal";
            size = type == "small" ? 50 : type == "large" ? 200 : type == "album" ? 180 : 100;
        }
        std::string url = baseUrl() + "/graph/pictures/" + id + ".png?size=" + std::to_string(size);
        if (req.has_param("redirect") &&
            (req.get_param_value("redirect") == "false" || req.get_param_value("redirect") == "0")) {
            res.set_content(
                nlohmann::json{
                    {"data", {{"height", size}, {"width", size}, {"is_silhouette", false}, {"url", url}}}}
                    .dump(),
                "application/json");
            return;
        }
        res.set_redirect(url);
    });

    http.Get(R"(/graph/pictures/(\d{1,32})\.png)", [](const http::Request& req, http::Response& res) {
        std::string id = req.matches[1];
        int size = sizeParam(req, "size", 128);
        res.set_content(avatarPng(size, colourOf(id, 1) | 0x404040, colourOf(id, 2)), "image/png");
    });
}

}  // namespace wbserver
