#include "game/online/http_client.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/log.h"

namespace wb::online {

namespace {

// Splits seconds into the whole and microsecond parts the library takes: 2.5 becomes 2 and 500000.
// Zero or negative limits are raised to 1 ms.
void splitSeconds(double s, time_t& sec, time_t& usec) {
    s = std::max(s, 0.001);
    sec = static_cast<time_t>(s);
    usec = static_cast<time_t>(std::lround((s - static_cast<double>(sec)) * 1e6));
}

}  // namespace

const char* outcomeName(HttpAnswer::Outcome o) {
    switch (o) {
        case HttpAnswer::Outcome::answered: return "answered";
        case HttpAnswer::Outcome::refused: return "refused";
        case HttpAnswer::Outcome::timedOut: return "timed out";
        case HttpAnswer::Outcome::tooLarge: return "too large";
        case HttpAnswer::Outcome::failed: return "failed";
    }
    return "failed";
}

struct HttpClient::Connection {
    explicit Connection(const std::string& base, const HttpLimits& l, bool keepAlive = true) : client(base) {
        time_t s = 0, us = 0;
        // The watchdog cannot cut a connection that is still being made: its own timeout stays within the
        // deadline.
        splitSeconds(std::min(l.connectSeconds, l.deadlineSeconds), s, us);
        client.set_connection_timeout(s, us);
        splitSeconds(std::min(l.readSeconds, l.deadlineSeconds), s, us);
        client.set_read_timeout(s, us);
        splitSeconds(std::min(l.writeSeconds, l.deadlineSeconds), s, us);
        client.set_write_timeout(s, us);
        client.set_keep_alive(keepAlive);
        // A request's headers and body are two writes: on the kept connection the body would wait for the
        // server's delayed acknowledgement of the headers (40 ms on Linux).
        client.set_tcp_nodelay(true);
        client.set_follow_location(false);
    }
    httplib::Client client;
};

HttpClient::HttpClient(std::string baseUrl, HttpLimits limits) : baseUrl_(std::move(baseUrl)), limits_(limits) {
    connection_ = std::make_unique<Connection>(baseUrl_, limits_);
    worker_ = std::thread([this] { run(); });
    watchdog_ = std::thread([this] { watch(); });
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    watchWake_.notify_all();
    {
        std::lock_guard lock(mutex_);
        if (current_) current_->client.stop();  // cuts a transfer in progress short
    }
    worker_.join();
    watchdog_.join();
}

// Cuts the request sending now when its deadline passes.
void HttpClient::watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!current_) {
            watchWake_.wait(lock);
            continue;
        }
        const uint64_t request = sending_;
        const Clock::time_point deadline = currentDeadline_;
        watchWake_.wait_until(lock, deadline, [&] { return stop_ || !current_ || sending_ != request; });
        if (stop_ || !current_ || sending_ != request || deadlinePassed_) continue;
        if (Clock::now() >= deadline) {
            deadlinePassed_ = true;
            current_->client.stop();
        }
    }
}

void HttpClient::send(HttpRequest request, Callback onAnswer) {
    uint64_t id = ++nextId_;
    callbacks_.push_back({id, {request.path.substr(0, request.path.find('?')), std::move(onAnswer)}});
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({id, std::move(request)});
    }
    wake_.notify_one();
}

// Goes through the worker's queue as a job with no request, so it keeps its place behind requests
// posted earlier. An empty f does nothing.
void HttpClient::defer(std::function<void()> f) {
    uint64_t id = ++nextId_;
    callbacks_.push_back({id, {"", [f = std::move(f)](const HttpAnswer&) {
                                   if (f) f();
                               }}});
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({id, {}, true});
    }
    wake_.notify_one();
}

void HttpClient::deliver() {
    std::vector<Done> ready;
    {
        // Only the swap is locked, so a callback can call send() or defer() without locking a
        // mutex this thread already holds.
        std::lock_guard lock(mutex_);
        ready.swap(done_);
    }
    // One worker answers in posting order, so `ready` is already in that order.
    for (Done& d : ready) {
        auto it = std::find_if(callbacks_.begin(), callbacks_.end(), [&](const auto& c) { return c.first == d.id; });
        if (it == callbacks_.end()) continue;
        // The callback is moved out and its entry erased before the call: a callback that posts a
        // request grows callbacks_, which can invalidate the iterator.
        Callback cb = std::move(it->second.onAnswer);
        if (d.answer.outcome != HttpAnswer::Outcome::answered) {
            // The path without its query: never a query, a header or a body (they carry tickets and tokens).
            logWarning(str("online: ", it->second.path, " ", outcomeName(d.answer.outcome), " (", d.answer.detail, ")"));
        }
        callbacks_.erase(it);
        if (cb) cb(d.answer);
    }
}

void HttpClient::settle() {
    std::unique_lock lock(mutex_);
    // Ids count up from 1 and each finished job adds one to finished_, so after three posts the
    // wait ends when finished_ reaches 3. The callbacks still need a deliver().
    uint64_t target = nextId_;
    settled_.wait(lock, [&] { return finished_ >= target || stop_; });
}

std::size_t HttpClient::pending() const { return callbacks_.size(); }

void HttpClient::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpAnswer answer;
        if (job.local) {
            answer.outcome = HttpAnswer::Outcome::answered;
        } else {
            answer = perform(job.request);
        }
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            done_.push_back({job.id, std::move(answer)});
            ++finished_;
        }
        settled_.notify_all();
    }
}

HttpAnswer HttpClient::perform(const HttpRequest& r) {
    const auto started = Clock::now();
    const auto deadline =
        started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits_.deadlineSeconds));
    const bool ownServer = r.origin.empty() || r.origin == baseUrl_;
    HttpAnswer answer;
    if (ownServer && started < ownServerQuietUntil_) {
        answer.outcome = HttpAnswer::Outcome::timedOut;
        answer.detail = "the server did not answer in time a moment ago";
        return answer;
    }
    enum class Cut { none, tooLarge, tooSlow } cut = Cut::none;

    std::string body;
    httplib::Request req;
    req.method = r.method;
    req.path = r.path;
    for (const auto& [k, v] : r.headers) req.headers.emplace(k, v);
    if (r.method != "GET") {
        req.body = r.body;
        req.headers.emplace("Content-Type", r.contentType);
    }
    req.response_handler = [&](const httplib::Response& res) {
        auto len = res.get_header_value("Content-Length");
        if (!len.empty()) {
            char* end = nullptr;
            unsigned long long n = std::strtoull(len.c_str(), &end, 10);
            if (n > limits_.maxAnswerBytes) {
                cut = Cut::tooLarge;
                return false;
            }
        }
        return true;
    };
    req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
        if (body.size() + n > limits_.maxAnswerBytes) {
            cut = Cut::tooLarge;
            return false;
        }
        if (Clock::now() > deadline) {
            cut = Cut::tooSlow;
            return false;
        }
        body.append(data, n);
        return true;
    };

    httplib::Response res;
    httplib::Error err = httplib::Error::Success;
    std::unique_ptr<Connection> other;
    if (!ownServer) other = std::make_unique<Connection>(r.origin, limits_, false);
    Connection* sending = other ? other.get() : connection_.get();
    {
        std::lock_guard lock(mutex_);
        if (stop_) return answer;
        current_ = sending;
        currentDeadline_ = deadline;
        deadlinePassed_ = false;
        ++sending_;
    }
    watchWake_.notify_all();
    bool ok = sending->client.send(req, res, err);
    bool deadlinePassed = false;
    {
        std::lock_guard lock(mutex_);
        current_ = nullptr;
        deadlinePassed = deadlinePassed_;
    }
    watchWake_.notify_all();
    if (deadlinePassed || Clock::now() > deadline) cut = cut == Cut::tooLarge ? cut : Cut::tooSlow;
    if (ok && cut == Cut::none) {
        answer.outcome = HttpAnswer::Outcome::answered;
        answer.status = res.status;
        answer.body = std::move(body);
        answer.contentType = res.get_header_value("Content-Type");
        answer.location = res.get_header_value("Location");
    } else if (cut == Cut::tooLarge) {
        answer.outcome = HttpAnswer::Outcome::tooLarge;
    } else if (cut == Cut::tooSlow || err == httplib::Error::ConnectionTimeout) {
        answer.outcome = HttpAnswer::Outcome::timedOut;
    } else if (err == httplib::Error::Connection) {
        answer.outcome = HttpAnswer::Outcome::refused;
    } else if (err == httplib::Error::Read &&
               std::chrono::duration<double>(Clock::now() - started).count() >= limits_.readSeconds) {
        answer.outcome = HttpAnswer::Outcome::timedOut;
    } else {
        answer.outcome = HttpAnswer::Outcome::failed;
    }
    if (answer.outcome != HttpAnswer::Outcome::answered) {
        answer.detail = cut == Cut::tooSlow ? std::string("past the request's deadline") : httplib::to_string(err);
    }
    if (ownServer && answer.outcome == HttpAnswer::Outcome::timedOut) {
        ownServerQuietUntil_ =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits_.quietSeconds));
    }
    return answer;
}

}  // namespace wb::online
