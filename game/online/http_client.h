#pragma once
// HttpClient: the game's one way to speak HTTP. Requests are sent by a worker thread, one at a time in the
// order they were posted, with connect, read and write timeouts; their answers wait in a queue and are
// handed to their callbacks on the main thread at the input stage of the next frame (the module's
// sampleInput), so game code never sees another thread and a slow server never stalls a frame.
//
// Every request has one deadline (`deadlineSeconds`) covering the connection, the status line, the
// headers and the body: a server that accepts and never answers, or drips its answer a byte at a time, is
// cut off there (a watchdog thread closes the connection). After a request to the game's own server has
// run out of time, the requests to it posted within `quietSeconds` fail at once as timed out instead of
// each waiting for a deadline of its own, so a dead server costs one deadline, not one per request.
//
// A refused connection, a timeout, an answer larger than `maxAnswerBytes` or a broken transfer ends as an
// answer with that outcome and no body; the layer above decides what to drop. Only the path and the
// outcome are ever logged: headers and bodies carry session tickets and access tokens.
//
// Headless runs and tests call settle() after a frame: it blocks until every request posted so far has its
// answer queued (each bounded by the timeouts), which makes the order in which answers are handed out the
// same on every run.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/engine.h"

namespace wb::online {

struct HttpLimits {
    double deadlineSeconds = 10.0;  // the whole request: connect, send, status line, headers and body
    double connectSeconds = 3.0;    // each of these is also bounded by the deadline
    double readSeconds = 8.0;
    double writeSeconds = 5.0;
    double quietSeconds = 30.0;     // after a request ran out of time, its server is not tried for this long
    std::size_t maxAnswerBytes = 1u << 20;  // larger answers are cut off and reported as tooLarge
};

struct HttpRequest {
    // "http://host:port" or "https://host" of another server for this request alone (a picture's
    // address); empty: the client's own server. Such a request gets a connection of its own.
    std::string origin;
    std::string path;  // "/Client/LoginWithCustomID"; may carry a query
    std::string method = "POST";  // "POST" or "GET"
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpAnswer {
    enum class Outcome { answered, refused, timedOut, tooLarge, failed };
    Outcome outcome = Outcome::failed;
    int status = 0;     // HTTP status when answered
    std::string body;   // empty unless answered
    std::string contentType;
    std::string location;  // the Location header of an answer (a redirect is never followed here)
    std::string detail;    // why it failed, in the library's words (never a header or body)
};

const char* outcomeName(HttpAnswer::Outcome o);

class HttpClient : public EngineModule {
public:
    using Callback = std::function<void(const HttpAnswer&)>;

    // `baseUrl`: "http://127.0.0.1:8080" (scheme, host and port; https when the library has TLS).
    explicit HttpClient(std::string baseUrl, HttpLimits limits = {});
    ~HttpClient() override;  // stops the worker; answers not yet handed out are dropped
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Main thread. The callback runs on the main thread in a later deliver().
    void send(HttpRequest request, Callback onAnswer);

    // Main thread: runs `f` at the next deliver() after every answer posted before it, with no request.
    void defer(std::function<void()> f);

    // Main thread: hands the answers that have arrived to their callbacks, in the order they were posted.
    void deliver();
    void sampleInput(Input&) override { deliver(); }

    // Blocks until every request posted so far has its answer queued (each within its deadline).
    void settle();

    // Requests posted whose answers have not been handed out yet.
    std::size_t pending() const;
    const std::string& baseUrl() const { return baseUrl_; }
    const HttpLimits& limits() const { return limits_; }

private:
    struct Job {
        uint64_t id;
        HttpRequest request;
        bool local = false;  // a deferred call: no request is sent
    };
    struct Done {
        uint64_t id;
        HttpAnswer answer;
    };
    void run();
    void watch();
    HttpAnswer perform(const HttpRequest& r);
    using Clock = std::chrono::steady_clock;

    std::string baseUrl_;
    HttpLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;     // worker: a job arrived or stop
    std::condition_variable settled_;  // settle(): a job finished
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    struct Waiting {
        std::string path;  // without the query, for the log
        Callback onAnswer;
    };
    std::vector<std::pair<uint64_t, Waiting>> callbacks_;  // main thread only
    uint64_t nextId_ = 0;
    uint64_t finished_ = 0;  // jobs whose answers are queued or handed out
    bool stop_ = false;
    struct Connection;
    std::unique_ptr<Connection> connection_;  // worker thread only
    Connection* current_ = nullptr;            // the one sending now, under mutex_ (the destructor stops it)
    Clock::time_point currentDeadline_{};      // of the request sending now, under mutex_
    uint64_t sending_ = 0;                     // counts requests sent, under mutex_
    bool deadlinePassed_ = false;              // the watchdog cut the request sending now, under mutex_
    Clock::time_point ownServerQuietUntil_{};  // worker thread only
    std::condition_variable watchWake_;        // watchdog: a request started or stop
    std::thread worker_;
    std::thread watchdog_;
};

}  // namespace wb::online
