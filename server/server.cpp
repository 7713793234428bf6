#include "server/server.h"


#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/api_error.h"
#include "server/client_api.h"
#include "server/database.h"
#include "server/default_avatars.h"
#include "server/dev_feed.h"
#include "server/dev_identity.h"
#include "server/http_transport.h"
#include "server/metrics.h"
#include "server/passwords.h"
#include "server/run_verifier.h"
#include "server/store.h"
#include "server/telemetry.h"
#include "server/ticket_memory.h"

namespace wbserver {

struct Server::Impl {
    ServerConfig config;
    std::unique_ptr<Database> db;
    std::unique_ptr<DevIdentity> identities;
    std::unique_ptr<DevFeed> feed;
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<RunVerifier> runs;  // while runs are checked
    CallTable calls;
    std::unique_ptr<GuessingLimits> limits;
    Metrics metrics;
    http::Router router;
    std::unique_ptr<http::Transport> transport;
    std::string processTag;  // part of every request id: which process answered
    TicketMemory tickets;

    std::optional<std::string> ownerOfTicket(const std::string& ticket, int64_t now) {
        const std::string digest = sha256Hex(ticket);
        if (auto known = tickets.find(digest, now)) return known;
        std::optional<std::pair<std::string, int64_t>> found;
        db->read([&](Sql& sql) { found = ticketByDigest(sql, digest, now); });
        if (!found) return std::nullopt;
        tickets.remember(digest, found->first, found->second);
        return found->first;
    }
    // The sweeper clears expired tickets and tokens and stale limit counts every config.sweepSeconds.
    std::thread sweeper;
    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    bool stopping = false;
    int port = 0;

    std::string baseUrl() const {
        if (!config.publicBaseUrl.empty()) return config.publicBaseUrl;
        bool ipv6 = config.host.find(':') != std::string::npos;
        return "http://" + (ipv6 ? "[" + config.host + "]" : config.host) + ":" + std::to_string(port);
    }

    // Calling an empty std::function throws, hence the test. Requests log from several worker
    // threads at once, so the callback must cope with concurrent calls.
    void log(const std::string& line) const {
        if (config.log) config.log(line);
    }

    static void answer(http::Response& res, int status, const nlohmann::json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    // The client's address: the connection's, or the last hop of X-Forwarded-For when the connection comes
    // from a trusted balancer.
    std::string clientAddress(const std::string& peer, const std::string& forwarded) const {
        if (forwarded.empty()) return peer;
        if (std::find(config.trustedProxies.begin(), config.trustedProxies.end(), peer) == config.trustedProxies.end())
            return peer;
        auto comma = forwarded.rfind(',');
        std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
        while (!last.empty() && last.front() == ' ') last.erase(last.begin());
        while (!last.empty() && last.back() == ' ') last.pop_back();
        return last.empty() || last.size() > 64 ? peer : last;
    }

    void sweep() {
        int64_t now = serverNow(config);
        try {
            db->transaction([&](Sql& sql) {
                removeExpiredTickets(sql, now);
                sql.execute("DELETE FROM dev_tokens WHERE expires <= $1", {now});
            });
        } catch (const DatabaseError& e) {
            log(std::string("sweep failed: ") + e.what());
        }
        limits->forgetOld(now);
    }

    void runSweeper() {
        std::unique_lock lock(sweepMutex);
        while (!stopping) {
            if (sweepWake.wait_for(lock, std::chrono::seconds(std::max(1, config.sweepSeconds)),
                                   [&] { return stopping; }))
                break;
            lock.unlock();
            sweep();
            lock.lock();
        }
    }

    // Order of the checks: the call exists, the body is JSON of a sane size, the ticket is good, the fields
    // are what the call expects. Every refusal is the backend's error envelope. Returns the status.
    int serveCall(const http::Request& req, http::Response& res, const std::string& name) {
        int status = 200;
        try {
            auto entry = calls.find(name);
            if (entry == calls.end()) throw ApiError(404, ErrorCode::InvalidRequest, "Unknown API call");
            std::string type = req.get_header_value("Content-Type");
            auto semicolon = type.find(';');
            std::string mediaType = type.substr(0, semicolon);
            while (!mediaType.empty() && mediaType.back() == ' ') mediaType.pop_back();
            if (mediaType != "application/json") {
                throw badRequest(ErrorCode::InvalidContentType, "Content-Type must be application/json");
            }
            auto body = nlohmann::json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                throw badRequest(ErrorCode::InvalidRequest, "The body must be a JSON object");
            }
            int64_t now = serverNow(config);
            std::string address = clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"));
            if (!entry->second.needsTicket && !limits->allowSignIn(address, now)) {
                throw ApiError(429, ErrorCode::APIClientRequestRateLimitExceeded,
                               "Too many sign-ins from this address; try again later");
            }
            std::string playerId;
            if (entry->second.needsTicket) {
                if (!req.has_header("X-Authorization") || req.get_header_value("X-Authorization").empty()) {
                    throw ApiError(401, ErrorCode::NotAuthenticated,
                                   "This API method does not allow anonymous callers.");
                }
                std::string ticket = req.get_header_value("X-Authorization");
                std::optional<std::string> owner;
                if (ticket.size() <= 256) owner = ownerOfTicket(ticket, now);
                if (!owner)
                    throw ApiError(401, ErrorCode::InvalidSessionTicket,
                                   "The session ticket is invalid or expired");
                playerId = *owner;
            }
            RequestFields fields(body);
            Call call{*db, config, *identities, fields, playerId, now, *limits, address, runs.get(), &tickets};
            answer(res, 200, successEnvelope(entry->second.handler(call)));
        } catch (const ApiError& e) {
            status = e.httpStatus();
            answer(res, status, errorEnvelope(e));
        } catch (const PasswordChecksBusy&) {
            status = 429;
            answer(res, status,
                   errorEnvelope(ApiError(429, ErrorCode::APIClientRequestRateLimitExceeded,
                                          "Too many sign-ins at once; try again later")));
        } catch (const DatabaseError& e) {
            status = 503;
            log(std::string("storage error in ") + name + ": " + e.what());
            answer(res, status,
                   errorEnvelope(ApiError(503, ErrorCode::ServiceUnavailable, "The service is unavailable")));
        } catch (const std::exception& e) {
            status = 500;
            log(std::string("failure in ") + name + ": " + e.what());
            answer(res, status, errorEnvelope(ApiError(500, ErrorCode::UnknownError, "Internal error")));
        }
        return status;
    }

    // The name a request is counted and logged under: a known call, or the kind of route; never what the
    // client wrote (which could be anything, or a secret in a path).
    std::string routeName(const http::Request& req) const {
        const std::string& path = req.path;
        if (path.starts_with("/Client/")) {
            auto entry = calls.find(std::string_view(path).substr(8));
            return entry == calls.end() ? "unknown_call" : entry->first;
        }
        if (path == "/healthz" || path == "/metrics") return path.substr(1);
        if (path.starts_with("/graph/")) return "graph";
        if (path.starts_with("/dev/")) return "dev";
        if (path.starts_with("/v0/b/")) return "storage";
        if (path.starts_with("/analytics") || path.starts_with("/remote") || path.starts_with("/message"))
            return "telemetry";
        return "other";
    }

    // Every request: routed, timed, counted and logged as one line of JSON with its id.
    void serve(http::Request& req, http::Response& res) {
        auto started = std::chrono::steady_clock::now();
        std::string name = routeName(req);
        int status = 0;
        if (!router.route(req, res, &status)) {
            std::string message = status == 405 ? "Method not allowed" : "Unknown address";
            answer(res, status, errorEnvelope(ApiError(status, ErrorCode::InvalidRequest, message)));
        }
        char id[40];
        std::snprintf(id, sizeof id, "%s-%llu", processTag.c_str(), static_cast<unsigned long long>(req.id));
        res.set_header("X-Request-Id", id);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        metrics.record(name, res.status, seconds);
        if (config.log) {
            nlohmann::json line = {{"request", id},
                                   {"method", req.method},
                                   {"route", name},
                                   {"status", res.status},
                                   {"ms", std::round(seconds * 100000.0) / 100.0},
                                   {"client", clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"))}};
            log(line.dump());
        }
    }

    std::string renderMetrics() {
        auto counts = transport ? transport->counts() : http::TransportCounts{};
        auto pool = db->poolUse();
        return metrics.render({
            {"wumbleton_open_connections", {"gauge", double(counts.open)}},
            {"wumbleton_connections_accepted_total", {"counter", double(counts.accepted)}},
            {"wumbleton_connections_refused_total", {"counter", double(counts.refusedOverCap)}},
            {"wumbleton_connections_timed_out_total", {"counter", double(counts.timedOut)}},
            {"wumbleton_requests_in_progress", {"gauge", double(counts.busyWorkers)}},
            {"wumbleton_store_connections", {"gauge", double(pool.size)}},
            {"wumbleton_store_connections_in_use", {"gauge", double(pool.inUse)}},
            {"wumbleton_rate_limited_sign_ins_total", {"counter", double(limits->refusedSignIns())}},
            {"wumbleton_rate_limited_new_accounts_total", {"counter", double(limits->refusedAccounts())}},
            {"wumbleton_rate_limited_passwords_total", {"counter", double(limits->refusedPasswords())}},
            {"wumbleton_password_checks_peak", {"gauge", double(passwordChecksPeak())}},
        });
    }

    void installRoutes() {
        router.Post(R"(/Client/([A-Za-z0-9_]{1,64}))",
                    [this](const http::Request& req, http::Response& res) { serveCall(req, res, req.matches[1]); });
        router.Get("/healthz", [this](const http::Request&, http::Response& res) {
            try {
                db->read([](Sql& sql) { sql.query("SELECT 1"); });
                res.set_content("ok\n", "text/plain");
            } catch (const DatabaseError&) {
                res.status = 503;
                res.set_content("store unreachable\n", "text/plain");
            }
        });
        router.Get("/metrics", [this](const http::Request&, http::Response& res) {
            res.set_content(renderMetrics(), "text/plain; version=0.0.4");
        });
        identities->installRoutes(router, [this] { return baseUrl(); });
        feed->installRoutes(router);
        telemetry->installRoutes(router);
        installStorageRoutes(router, config.storageBucket, config.pictureFolder);
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroying a thread that is still joinable ends the program, so the join in stop() must come
// before impl_ is released.
Server::~Server() {
    stop();
}

std::unique_ptr<Server> Server::start(const ServerConfig& config, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Server> {
        if (error) *error = why;
        return nullptr;
    };
    if (!initialiseSecrets()) return fail("cannot start libsodium");
    if (config.database.empty()) return fail("no database given");
    auto impl = std::make_unique<Impl>();
    impl->config = config;
    impl->db = config.database.starts_with("postgres")
                   ? openPostgres(config.database, std::max(1, config.databaseConnections), error)
                   : openSqlite(config.database, std::max(1, config.databaseConnections), error);
    if (!impl->db) return nullptr;
    try {
        createSchema(*impl->db);
        Telemetry::createSchema(*impl->db);
    } catch (const DatabaseError& e) {
        return fail(std::string("cannot create the tables: ") + e.what());
    }
    impl->identities = std::make_unique<DevIdentity>(*impl->db, impl->config);
    impl->feed = std::make_unique<DevFeed>(*impl->db, impl->config, *impl->identities);
    impl->telemetry = std::make_unique<Telemetry>(*impl->db, impl->config);
    impl->calls = clientCalls();
    std::string limitsWhy;
    impl->limits = GuessingLimits::open(config.guessing, config.database, config.databaseConnections, &limitsWhy);
    if (!impl->limits) return fail(limitsWhy);
    impl->processTag = randomHex(4);
    limitPasswordChecks(config.passwordChecksAtOnce, config.passwordCheckWaitMs);
    if (config.runChecks.enabled) {
        const ServerConfig* cfg = &impl->config;
        impl->runs = std::make_unique<RunVerifier>(
            *impl->db, config.runChecks, [cfg] { return serverNow(*cfg); },
            [cfg](const std::string& line) {
                if (cfg->log) cfg->log(line);
            });
    }
    impl->installRoutes();

    Impl* raw = impl.get();
    http::TransportConfig transport;
    transport.host = config.host;
    transport.port = config.port;
    transport.loops = std::max(1, config.eventLoops);
    transport.workers = std::max(1, config.threads);
    transport.maxConnections = config.maxConnections;
    transport.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    transport.headTimeoutMs = config.headTimeoutMs;
    transport.bodyTimeoutMs = config.bodyTimeoutMs;
    transport.idleTimeoutMs = config.idleTimeoutMs;
    transport.writeTimeoutMs = config.writeTimeoutMs;
    transport.maxBodyBytes = config.maxBodyBytes;
    transport.serve = [raw](http::Request& req, http::Response& res) { raw->serve(req, res); };
    transport.refusalBody = [](int status, const std::string& message) {
        return errorEnvelope(ApiError(status, ErrorCode::InvalidRequest, message)).dump();
    };
    std::string why;
    impl->transport = http::Transport::start(std::move(transport), &why);
    if (!impl->transport) return fail(why);
    impl->port = impl->transport->port();
    impl->sweeper = std::thread([raw] { raw->runSweeper(); });
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

void Server::sweepNow() {
    impl_->sweep();
}

int Server::port() const {
    return impl_->port;
}

std::string Server::baseUrl() const {
    return impl_->baseUrl();
}

void Server::stop(int drainMs) {
    if (!impl_) return;
    if (impl_->transport) impl_->transport->stop(drainMs);
    {
        std::lock_guard lock(impl_->sweepMutex);
        impl_->stopping = true;
    }
    impl_->sweepWake.notify_all();
    if (impl_->sweeper.joinable()) impl_->sweeper.join();
    impl_->runs.reset();
}

bool Server::addDevAccount(const DevAccount& account, std::string* error) {
    return impl_->identities->addAccount(account, error);
}

bool Server::addDevFriends(const std::string& name, const std::string& friendName, std::string* error) {
    return impl_->identities->addFriends(name, friendName, error);
}

bool Server::issueDevToken(const std::string& provider, const std::string& name, const std::string& password,
                           DevToken* token, std::string* error) {
    return impl_->identities->issueToken(provider, name, password, token, error);
}

namespace {
// Opens the database for one piece of work and closes it on return. False means that the setup
// failed, that the work threw a DatabaseError, or that the work itself returned false. `error` may
// be null for the messages written here.
template <typename Work>
bool withIdentities(const ServerConfig& config, std::string* error, Work&& work) {
    if (!initialiseSecrets()) {
        if (error) *error = "cannot start libsodium";
        return false;
    }
    auto db = openDatabase(config.database, error);
    if (!db) return false;
    try {
        // Lets the commands work on a new database that no server has opened yet.
        createSchema(*db);
    } catch (const DatabaseError& e) {
        if (error) *error = std::string("cannot create the tables: ") + e.what();
        return false;
    }
    // Declared after db, so it is destroyed while the database is still open.
    DevIdentity identities(*db, config);
    try {
        return work(identities, *db);
    } catch (const DatabaseError& e) {
        if (error) *error = e.what();
        return false;
    }
}
}  // namespace

bool addDevAccount(const ServerConfig& config, const DevAccount& account, std::string* error) {
    return withIdentities(config, error,
                          [&](DevIdentity& identities, Database&) { return identities.addAccount(account, error); });
}

bool addDevFriends(const ServerConfig& config, const std::string& name, const std::string& friendName,
                   std::string* error) {
    return withIdentities(config, error, [&](DevIdentity& identities, Database&) {
        return identities.addFriends(name, friendName, error);
    });
}

// An empty list means there are no posts, while nullopt means failure. The result of
// withIdentities can be ignored because posts is only set when the read succeeded.
std::optional<std::vector<DevPost>> devPosts(const ServerConfig& config, std::string* error) {
    std::optional<std::vector<DevPost>> posts;
    withIdentities(config, error, [&](DevIdentity&, Database& db) {
        // Picks the overload that takes a Database, so this is not a recursive call.
        posts = devPosts(db);
        return true;
    });
    return posts;
}

}  // namespace wbserver
