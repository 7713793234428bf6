// The game's backend server: the subset of the backend's Client API the game speaks (POST /Client/<Call>),
// with a development identity provider for the two social sign-ins and the Graph subset the game reads.
// Embeddable: the game can run one inside itself on a free loopback port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/guessing_limits.h"
#include "server/passwords.h"
#include "server/run_checks.h"

namespace wbserver {

struct ServerConfig {
    std::string host = "127.0.0.1";  // loopback unless told otherwise
    int port = 0;                    // 0: a free port, read back with Server::port()
    std::string database;            // SQLite file path, or a postgresql:// URL
    std::string titleId = "WUMB";    // the TitleId every sign-in must carry
    int threads = 16;                // requests served at once (the workers)
    int eventLoops = 2;              // threads reading and writing the connections
    // Store connections of this process: PostgreSQL's pool, or SQLite's readers beside its one writer.
    int databaseConnections = 8;
    size_t maxBodyBytes = 64 * 1024;
    // Connections open at once, in all and from one client address (a balancer's address counts as one:
    // raise it behind one).
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
    // Deadlines: a request's head from its first byte, its body after the head, a silent kept-alive
    // connection, and an answer the client is slow to take.
    int headTimeoutMs = 5000;
    int bodyTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    int writeTimeoutMs = 10000;
    int64_t ticketLifetimeSeconds = 24 * 3600;
    int64_t devTokenLifetimeSeconds = 24 * 3600;
    std::vector<std::string> currencies = {"GC"};
    PasswordCost passwordCost = PasswordCost::interactive;
    // Milliseconds since 1970 in UTC; empty uses the system clock (tests move time by hand).
    std::function<int64_t()> clock;
    // One line a request (call name, status, time); secrets and bodies never reach it. Empty: silent.
    std::function<void(const std::string&)> log;
    // Base address put in picture links the Graph subset hands out; empty: http://host:port.
    std::string publicBaseUrl;
    // The picture storage's bucket, holding the default avatars "avatars/avatar_1.png" to "avatar_9.png".
    std::string storageBucket = "wumbleton-avatars";
    // Where the default avatars are kept once drawn (empty: drawn again by every process that serves them).
    std::string pictureFolder;
    // Posts one development account may make to the feed within an hour.
    int feedPostsPerHour = 10;
    // Sign-ins, new accounts and wrong passwords allowed per address and account.
    GuessingRules guessing;
    // Argon2id checks run at once in the process (64 MiB each at the interactive cost), and how long a
    // sign-in waits for a turn before it is refused as over the limit.
    int passwordChecksAtOnce = 2;
    int passwordCheckWaitMs = 3000;
    // Addresses of balancers whose X-Forwarded-For names the client (limits count the client, not them).
    std::vector<std::string> trustedProxies;
    // How often expired tickets, tokens and stale limit counts are cleared, in seconds.
    int sweepSeconds = 60;
    // Replaying the runs posted with level scores before they are ranked (run_checks.h).
    RunChecks runChecks;
};

// A named account of the development identity provider, standing in for both social sign-ins.
struct DevAccount {
    std::string name;                  // sign-in name, 3-32 letters, digits, '_' or '-'
    std::string password;              // 6-100 characters; kept only as an Argon2id hash
    std::string firstName;             // what /me answers; defaults to the name
    std::vector<std::string> friends;  // names of other development accounts (made mutual)
};

// What the development provider hands a client that signed in with name and password.
struct DevToken {
    std::string accessToken;  // Facebook stand-in: the AccessToken; Google stand-in: the ServerAuthCode
    std::string userId;       // the provider's id of the account
    int64_t expiresInSeconds = 0;
};

// A post the development provider's feed keeps (a shared score, say).
struct DevPost {
    int64_t id = 0;
    std::string account;  // the development account that posted
    int64_t created = 0;  // milliseconds since 1970, UTC
    std::string message, link, name, caption, description, picture;
    std::string ref;  // the poster's own tags, e.g. "level_7"
};

class Server {
public:
    // Opens the database (creating the schema), binds and starts serving on background threads.
    // On failure returns null and says why in `error`.
    static std::unique_ptr<Server> start(const ServerConfig& config, std::string* error);

    int port() const;
    std::string baseUrl() const;  // http://host:port
    // Stops serving: idle connections close at once, requests under way are answered for up to `drainMs`.
    void stop(int drainMs = 2000);
    // Clears expired tickets and tokens now, as the timer does every ServerConfig::sweepSeconds.
    void sweepNow();
    ~Server();

    // The development provider's server commands (also reachable from the wumbleton-server command line).
    bool addDevAccount(const DevAccount& account, std::string* error);
    bool addDevFriends(const std::string& name, const std::string& friendName, std::string* error);
    // provider: "facebook" or "google".
    bool issueDevToken(const std::string& provider, const std::string& name, const std::string& password,
                       DevToken* token, std::string* error);

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The development provider's server commands run on a database without serving it (the command line's
// dev-account and dev-friends).
bool addDevAccount(const ServerConfig& config, const DevAccount& account, std::string* error);
bool addDevFriends(const ServerConfig& config, const std::string& name, const std::string& friendName,
                   std::string* error);
// The feed's posts, oldest first (the command line's posts); nothing when the database cannot be read.
std::optional<std::vector<DevPost>> devPosts(const ServerConfig& config, std::string* error);

}  // namespace wbserver
