// The server's HTTP/1.1 transport: a few event loops (epoll) own every connection and read requests
// without a thread per connection, so an idle or slow client costs a few hundred bytes and no worker. A
// request reaches a worker only once its head and body are in; each connection has at most one request
// with the workers, so the work queue never holds more than the open connections (a client that sends
// faster than it is answered is simply not read: its socket fills and TCP slows it down).
//
// Every phase has a deadline: the head must arrive within `headTimeoutMs` of its first byte (a byte a
// second is cut off), the body within `bodyTimeoutMs`, a kept-alive connection may stay silent for
// `idleTimeoutMs`, an answer must be taken by the client within `writeTimeoutMs`. Connections are capped
// per client address and in all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace wbserver::http {

// Header names compare without case.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Request {
    std::string method;
    std::string path;  // percent-decoded, without the query
    std::string target;  // as sent, with the query
    std::multimap<std::string, std::string> params;  // the query's, decoded
    std::multimap<std::string, std::string, NoCase> headers;
    std::string body;
    std::string remote_addr;  // the connection's peer
    std::smatch matches;  // the route's groups over `path`
    uint64_t id = 0;  // per process, for the log

    bool has_header(const std::string& name) const { return headers.count(name) > 0; }
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const { return params.count(name) > 0; }
    std::string get_param_value(const std::string& name) const;
};

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beside Content-Type and Content-Length
    std::string contentType = "text/plain";

    void set_content(std::string content, const std::string& type) {
        body = std::move(content);
        contentType = type;
    }
    void set_header(const std::string& name, const std::string& value) { headers.emplace_back(name, value); }
    void set_redirect(const std::string& url) {
        status = 302;
        set_header("Location", url);
    }
};

using Handler = std::function<void(const Request&, Response&)>;

// Routes by method and a regular expression over the whole path, tried in the order added.
class Router {
public:
    void Get(const std::string& pattern, Handler handler) { add("GET", pattern, std::move(handler)); }
    void Post(const std::string& pattern, Handler handler) { add("POST", pattern, std::move(handler)); }
    // False when no route takes the path (404) or none of those that do takes the method (405 in `status`).
    bool route(Request& request, Response& response, int* status) const;

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    void add(const std::string& method, const std::string& pattern, Handler handler);
    std::vector<Route> routes_;
};

struct TransportConfig {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port
    int loops = 2;  // event loop threads
    int workers = 8;  // threads running handlers
    int maxConnections = 10000;  // in all (also kept under the process's file limit)
    int maxConnectionsPerAddress = 256;
    int headTimeoutMs = 5000;
    int bodyTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    int writeTimeoutMs = 10000;
    size_t maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 64 * 1024;
    // Runs on a worker for every complete request.
    std::function<void(Request&, Response&)> serve;
    // The body of a refusal the transport makes itself (malformed request, body too large ...).
    std::function<std::string(int status, const std::string& message)> refusalBody;
};

struct TransportCounts {
    int64_t open = 0;  // connections open now
    int64_t accepted = 0;
    int64_t refusedOverCap = 0;  // connections closed at once: over the caps
    int64_t timedOut = 0;  // connections cut off by a deadline
    int64_t busyWorkers = 0;  // requests with the workers now
};

class Transport {
public:
    // Binds and starts the loops and workers; null with the reason in `error` when it cannot listen.
    static std::unique_ptr<Transport> start(TransportConfig config, std::string* error);
    ~Transport();

    int port() const;
    TransportCounts counts() const;
    // Stops accepting and closes idle connections at once; requests under way are answered (waiting up to
    // `drainMs`), then everything is closed and the threads end.
    void stop(int drainMs);

    struct Impl;

private:
    explicit Transport(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// "%41b+c" -> "Ab c" (with `plusIsSpace`, as in a query).
std::string percentDecode(const std::string& text, bool plusIsSpace);

}  // namespace wbserver::http
