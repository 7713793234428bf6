#include "server/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "server/api_error.h"
#include "server/client_api.h"
#include "server/database.h"
#include "server/default_avatars.h"
#include "server/dev_feed.h"
#include "server/dev_identity.h"
#include "server/run_verifier.h"
#include "server/store.h"
#include "server/telemetry.h"

namespace wbserver {

struct Server::Impl {
    ServerConfig config;
    std::unique_ptr<Database> db;
    std::unique_ptr<DevIdentity> identities;
    std::unique_ptr<DevFeed> feed;
    std::unique_ptr<Telemetry> telemetry;
    std::unique_ptr<RunVerifier> runs;  // while runs are checked
    CallTable calls;
    httplib::Server http;
    std::thread thread;
    int port = 0;
    int listenSocket = -1;

    std::string baseUrl() const {
        if (!config.publicBaseUrl.empty()) return config.publicBaseUrl;
        bool ipv6 = config.host.find(':') != std::string::npos;
        return "http://" + (ipv6 ? "[" + config.host + "]" : config.host) + ":" + std::to_string(port);
    }

    void log(const std::string& line) const {
        if (config.log) config.log(line);
    }

    void answer(httplib::Response& res, int status, const nlohmann::json& body) {
        res.status = status;
        res.set_content(body.dump(), "application/json");
    }

    // Order of the checks: the call exists, the body is JSON of a sane size, the ticket is good, the fields
    // are what the call expects. Every refusal is the backend's error envelope.
    void serveCall(const httplib::Request& req, httplib::Response& res) {
        auto started = std::chrono::steady_clock::now();
        std::string name = req.matches[1];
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
            std::string playerId;
            if (entry->second.needsTicket) {
                if (!req.has_header("X-Authorization") || req.get_header_value("X-Authorization").empty()) {
                    throw ApiError(401, ErrorCode::NotAuthenticated,
                                   "This API method does not allow anonymous callers.");
                }
                std::string ticket = req.get_header_value("X-Authorization");
                std::optional<std::string> owner;
                if (ticket.size() <= 256)
                    db->transaction([&](Sql& sql) { owner = playerOfTicket(sql, ticket, now); });
                if (!owner)
                    throw ApiError(401, ErrorCode::InvalidSessionTicket,
                                   "The session ticket is invalid or expired");
                playerId = *owner;
            }
            RequestFields fields(body);
            Call call{*db, config, *identities, fields, playerId, now, runs.get()};
            answer(res, 200, successEnvelope(entry->second.handler(call)));
        } catch (const ApiError& e) {
            status = e.httpStatus();
            answer(res, status, errorEnvelope(e));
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
        auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        log(name.substr(0, 64) + " " + std::to_string(status) + " " +
            std::to_string(micros.count() / 1000.0) + " ms");
    }

    void installRoutes() {
        http.new_task_queue = [threads = std::max(1, config.threads)] {
            return new httplib::ThreadPool(threads);
        };
        http.set_payload_max_length(config.maxBodyBytes);
        // An answer's headers and body go out as two writes: without this the body of an answer on a kept
        // connection waits for the client's delayed acknowledgement of the headers (40 ms on Linux).
        http.set_tcp_nodelay(true);
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        // The library's own listen queue holds 5 connections; players arriving together would be dropped and
        // retried a second later, so the socket is noted here and its queue widened once it listens.
        http.set_socket_options([this](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket = sock;
        });
        http.Post(R"(/Client/([A-Za-z0-9_]{1,64}))",
                  [this](const httplib::Request& req, httplib::Response& res) { serveCall(req, res); });
        identities->installRoutes(http, [this] { return baseUrl(); });
        feed->installRoutes(http);
        telemetry->installRoutes(http);
        installStorageRoutes(http, config.storageBucket);
        // Refusals made before a handler ran (unknown address, body too large, broken request) get the
        // envelope too.
        http.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                       httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string message = res.status == 413   ? "The request body is too large"
                                  : res.status == 404 ? "Unknown address"
                                                      : "The request is malformed";
            res.set_content(errorEnvelope(ApiError(res.status, ErrorCode::InvalidRequest, message)).dump(),
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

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
                   : openSqlite(config.database, error);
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
    if (config.runChecks.enabled) {
        const ServerConfig* cfg = &impl->config;
        impl->runs = std::make_unique<RunVerifier>(
            *impl->db, config.runChecks, [cfg] { return serverNow(*cfg); },
            [cfg](const std::string& line) {
                if (cfg->log) cfg->log(line);
            });
    }
    impl->installRoutes();
    if (config.port == 0) {
        impl->port = impl->http.bind_to_any_port(config.host);
    } else {
        impl->port = impl->http.bind_to_port(config.host, config.port) ? config.port : -1;
    }
    if (impl->port <= 0) return fail("cannot listen on " + config.host + ":" + std::to_string(config.port));
    if (impl->listenSocket >= 0) ::listen(impl->listenSocket, 1024);
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->http.listen_after_bind(); });
    // stop() only reaches a server that is running, so start() returns once it is.
    for (int i = 0; i < 5000 && !impl->http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::port() const {
    return impl_->port;
}

std::string Server::baseUrl() const {
    return impl_->baseUrl();
}

void Server::stop() {
    if (!impl_) return;
    impl_->http.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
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
template <typename Work>
bool withIdentities(const ServerConfig& config, std::string* error, Work&& work) {
    if (!initialiseSecrets()) {
        if (error) *error = "cannot start libsodium";
        return false;
    }
    auto db = openDatabase(config.database, error);
    if (!db) return false;
    try {
        createSchema(*db);
    } catch (const DatabaseError& e) {
        if (error) *error = std::string("cannot create the tables: ") + e.what();
        return false;
    }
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

std::optional<std::vector<DevPost>> devPosts(const ServerConfig& config, std::string* error) {
    std::optional<std::vector<DevPost>> posts;
    withIdentities(config, error, [&](DevIdentity&, Database& db) {
        posts = devPosts(db);
        return true;
    });
    return posts;
}

}  // namespace wbserver
