// The development identity provider: named accounts with passwords and friend lists that stand in for the
// Facebook and Google Play Games identities. It issues access tokens (the Google stand-in's token is used as
// the server auth code), checks them when a player links or signs in, and answers the Graph subset the game
// reads: /me, /me/friends and /{id}/picture.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/database.h"
#include "server/server.h"

namespace wbserver::http {
class Router;
struct Request;
struct Response;
}  // namespace wbserver::http

namespace wbserver {

struct DevAccountRecord {
    std::string name;
    std::string firstName;
    std::string facebookId;  // numeric, as Facebook's app-scoped ids are
    std::string googleId;
};

class DevIdentity {
public:
    DevIdentity(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

    bool addAccount(const DevAccount& account, std::string* error);
    bool addFriends(const std::string& name, const std::string& friendName, std::string* error);
    bool issueToken(const std::string& provider, const std::string& name, const std::string& password,
                    DevToken* token, std::string* error);
    // The account a token was issued for, when the token is known, for that provider, and not expired.
    std::optional<DevAccountRecord> accountOfToken(Sql& sql, const std::string& provider,
                                                   const std::string& token);
    std::vector<DevAccountRecord> friendsOf(Sql& sql, const std::string& name);

    // Routes: POST /dev/token, GET /graph/[vNN.N/]me, /me/friends, /{id}/picture, /graph/pictures/{id}.png
    void installRoutes(http::Router& http, std::function<std::string()> baseUrl);

private:
    int64_t now() const;
    Database& db_;
    const ServerConfig& config_;
};

int64_t serverNow(const ServerConfig& config);

// The Graph error envelope with HTTP 400: code 190 a bad token, 100 a bad field or id, 17 too many
// requests.
void graphError(http::Response& res, int code, const std::string& message);
// The access token of a Graph request: "Authorization: Bearer", else the access_token parameter.
std::string graphToken(const http::Request& req);

}  // namespace wbserver
