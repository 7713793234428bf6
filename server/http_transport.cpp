#include "server/http_transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace wbserver::http {

bool NoCase::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

std::string Request::get_header_value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::get_param_value(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int high = hex(text[i + 1]);
            int low = hex(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

void Router::add(const std::string& method, const std::string& pattern, Handler handler) {
    routes_.push_back({method, std::regex(pattern), std::move(handler)});
}

bool Router::route(Request& request, Response& response, int* status) const {
    bool pathKnown = false;
    for (const auto& route : routes_) {
        std::smatch groups;
        if (!std::regex_match(request.path, groups, route.pattern)) continue;
        pathKnown = true;
        if (route.method != request.method) continue;
        request.matches = std::move(groups);
        route.handler(request, response);
        return true;
    }
    *status = pathKnown ? 405 : 404;
    return false;
}

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
    }
    return status < 500 ? "Bad Request" : "Internal Server Error";
}

std::string serialise(const Response& response, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += response.body;
    return out;
}

std::string peerAddress(const sockaddr_storage& peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&six)) {
            inet_ntop(AF_INET, &six.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &six, text, sizeof text);
        }
    }
    return text;
}

enum class Phase { idle, head, body, handling, writing };

struct Connection {
    int fd = -1;
    uint64_t generation = 0;
    std::string address;
    Phase phase = Phase::idle;
    std::string in;
    std::string out;
    size_t written = 0;
    int64_t deadline = 0;
    bool keepAlive = true;
    bool closeAfterWrite = false;
    bool peerClosed = false;  // the client has sent all it will
    bool unread = false;  // the socket may hold bytes not read yet (it is read once its answer is out)
    size_t bodyLength = 0;
    Request request;
};

}  // namespace

struct Loop {
    int epoll = -1;
    int wake = -1;
    std::thread thread;
    std::unordered_map<int, std::unique_ptr<Connection>> connections;  // the loop's thread only
    std::mutex doneMutex;
    struct Done {
        int fd;
        uint64_t generation;
        std::string bytes;
        bool close;
    };
    std::vector<Done> done;
    // Connections (by generation) that have input waiting while their request is with a worker: their
    // answer wakes the loop. Other answers sent whole by the worker wake nobody; the loop takes them the
    // next time it wakes, at the latest when the client's next request arrives.
    std::unordered_set<uint64_t> waiting;
    std::vector<int> orphans;  // left with a worker when the loop ended; closed after the workers
    bool listening = true;
};

struct Transport::Impl {
    TransportConfig config;
    int listenFd = -1;
    int port = 0;
    std::vector<std::unique_ptr<Loop>> loops;
    std::vector<std::thread> workers;

    struct Job {
        Loop* loop;
        int fd;
        uint64_t generation;
        bool keepAlive;
        Request request;
    };
    std::mutex jobMutex;
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    bool workersStop = false;

    std::mutex addressMutex;
    std::unordered_map<std::string, int> perAddress;

    std::atomic<bool> stopping{false};
    std::atomic<int64_t> drainUntil{0};
    std::atomic<uint64_t> generations{0};
    std::atomic<uint64_t> requestIds{0};
    std::atomic<int64_t> open{0}, accepted{0}, refused{0}, timedOut{0}, busy{0};

    ~Impl() {
        for (auto& loop : loops) {
            if (loop->epoll >= 0) ::close(loop->epoll);
            if (loop->wake >= 0) ::close(loop->wake);
        }
        if (listenFd >= 0) ::close(listenFd);
    }

    void wakeLoop(Loop& loop) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(loop.wake, &one, sizeof one);
    }

    // --- connections, on their loop's thread ---

    // A connection is watched edge-triggered for reading and writing from its accept to its close, and
    // never re-armed: the loop reads until the socket is empty, and whatever comes while the connection
    // cannot take it (its request is with a worker, or its answer is going out) is only noted in `unread`
    // and read afterwards. A client that sends faster than it is answered is still not read (TCP holds it
    // back), at two system calls fewer a request.

    void closeConnection(Loop& loop, int fd) {
        auto it = loop.connections.find(fd);
        if (it == loop.connections.end()) return;
        epoll_ctl(loop.epoll, EPOLL_CTL_DEL, fd, nullptr);
        if (std::find(loop.orphans.begin(), loop.orphans.end(), fd) == loop.orphans.end()) ::close(fd);
        {
            std::lock_guard lock(addressMutex);
            auto count = perAddress.find(it->second->address);
            if (count != perAddress.end() && --count->second <= 0) perAddress.erase(count);
        }
        {
            std::lock_guard lock(loop.doneMutex);
            loop.waiting.erase(it->second->generation);
        }
        loop.connections.erase(it);
        --open;
    }

    void acceptAll(Loop& loop) {
        for (int i = 0; i < 64; ++i) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;  // EAGAIN, or out of descriptors: the next readiness tries again
            std::string address = peerAddress(peer);
            bool admitted = false;
            if (open.load() < config.maxConnections) {
                std::lock_guard lock(addressMutex);
                int& count = perAddress[address];
                if (count < config.maxConnectionsPerAddress) {
                    ++count;
                    admitted = true;
                } else if (count == 0) {
                    perAddress.erase(address);
                }
            }
            if (!admitted) {
                ++refused;
                Response busyAnswer;
                busyAnswer.status = 503;
                busyAnswer.set_content(config.refusalBody ? config.refusalBody(503, "Too many connections") : "",
                                       "application/json");
                std::string bytes = serialise(busyAnswer, false);
                [[maybe_unused]] auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::close(fd);
                continue;
            }
            ++open;
            ++accepted;
            int yes = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->generation = ++generations;
            c->address = std::move(address);
            c->deadline = nowMs() + config.idleTimeoutMs;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
            ev.data.fd = fd;
            epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &ev);
            loop.connections.emplace(fd, std::move(c));
        }
    }

    // Answers a request the transport refuses itself, then closes.
    // False when the connection was closed.
    bool refuse(Loop& loop, Connection& c, int status, const std::string& message) {
        Response answer;
        answer.status = status;
        answer.set_content(config.refusalBody ? config.refusalBody(status, message) : message, "application/json");
        c.in.clear();
        return startWrite(loop, c, serialise(answer, false), true);
    }

    // False when the connection was closed.
    bool startWrite(Loop& loop, Connection& c, std::string bytes, bool close) {
        c.out = std::move(bytes);
        c.written = 0;
        c.closeAfterWrite = close;
        c.phase = Phase::writing;
        c.deadline = nowMs() + config.writeTimeoutMs;
        if (!writeSome(loop, c)) return false;
        return true;
    }

    // False when the connection was closed.
    bool writeSome(Loop& loop, Connection& c) {
        while (c.written < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
            if (n > 0) {
                c.written += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0 && errno == EINTR) continue;
            closeConnection(loop, c.fd);
            return false;
        }
        return finishWrite(loop, c);
    }

    bool finishWrite(Loop& loop, Connection& c) {
        c.out.clear();
        c.written = 0;
        if (c.closeAfterWrite || stopping.load()) {
            closeConnection(loop, c.fd);
            return false;
        }
        c.phase = Phase::idle;
        c.deadline = nowMs() + config.idleTimeoutMs;
        if (!parse(loop, c)) return false;  // a request sent behind the last one
        if (c.unread && (c.phase == Phase::idle || c.phase == Phase::head || c.phase == Phase::body))
            return readSome(loop, c);
        return true;
    }

    // Reads what has come; false when the connection was closed.
    bool readSome(Loop& loop, Connection& c) {
        char buffer[16 * 1024];
        c.unread = false;
        for (;;) {
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                c.in.append(buffer, static_cast<size_t>(n));
                // Never buffer more than one request can hold (the rest is read later).
                if (c.in.size() > config.maxHeadBytes + config.maxBodyBytes + 1) {
                    c.unread = true;
                    break;
                }
                continue;
            }
            if (n == 0) {
                c.peerClosed = true;
                break;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            closeConnection(loop, c.fd);
            return false;
        }
        if (!parse(loop, c)) return false;
        if (c.peerClosed && c.phase != Phase::handling && c.phase != Phase::writing) {
            closeConnection(loop, c.fd);
            return false;
        }
        return true;
    }

    // Moves the connection on as far as its buffer allows; false when it was closed.
    bool parse(Loop& loop, Connection& c) {
        if (c.phase == Phase::idle || c.phase == Phase::head) {
            if (c.in.empty()) return true;
            if (c.phase == Phase::idle) {
                c.phase = Phase::head;
                c.deadline = nowMs() + config.headTimeoutMs;
            }
            size_t end = c.in.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (c.in.size() > config.maxHeadBytes) return refuse(loop, c, 431, "The request head is too large");
                return true;
            }
            if (end > config.maxHeadBytes) return refuse(loop, c, 431, "The request head is too large");
            std::string head = c.in.substr(0, end);
            c.in.erase(0, end + 4);
            std::string problem;
            int status = readHead(c, head, &problem);
            if (status != 0) return refuse(loop, c, status, problem);
            c.phase = Phase::body;
            c.deadline = nowMs() + config.bodyTimeoutMs;
            if (c.in.size() < c.bodyLength && c.request.get_header_value("Expect") == "100-continue") {
                static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                [[maybe_unused]] auto n = ::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            }
        }
        if (c.phase == Phase::body) {
            if (c.in.size() < c.bodyLength) return true;
            c.request.body = c.in.substr(0, c.bodyLength);
            c.in.erase(0, c.bodyLength);
            // A form's fields join the query's, as web clients send them either way.
            if (c.request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
                addParams(c.request, c.request.body);
            c.phase = Phase::handling;
            if (c.unread) {
                std::lock_guard lock(loop.doneMutex);
                loop.waiting.insert(c.generation);
            }
            Job job{&loop, c.fd, c.generation, c.keepAlive && !stopping.load(), std::move(c.request)};
            c.request = Request{};
            ++busy;
            {
                std::lock_guard lock(jobMutex);
                jobs.push_back(std::move(job));
            }
            jobReady.notify_one();
        }
        return true;
    }

    // Fills the connection's request from its head; 0, or the status of the refusal.
    int readHead(Connection& c, const std::string& head, std::string* problem) {
        Request& r = c.request;
        r = Request{};
        r.remote_addr = c.address;
        r.id = ++requestIds;
        size_t lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        size_t first = line.find(' ');
        size_t last = line.rfind(' ');
        if (first == std::string::npos || last == first) {
            *problem = "The request line is malformed";
            return 400;
        }
        r.method = line.substr(0, first);
        r.target = line.substr(first + 1, last - first - 1);
        std::string version = line.substr(last + 1);
        if (version != "HTTP/1.1" && version != "HTTP/1.0") {
            *problem = "Only HTTP/1.0 and 1.1 are spoken";
            return 400;
        }
        if (r.method.empty() || r.method.size() > 16 || r.target.empty() || r.target[0] != '/') {
            *problem = "The request line is malformed";
            return 400;
        }
        size_t headers = 0;
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t next = head.find("\r\n", at);
            if (next == std::string::npos) next = head.size();
            std::string field = head.substr(at, next - at);
            at = next + 2;
            size_t colon = field.find(':');
            if (colon == std::string::npos || colon == 0 || ++headers > 100) {
                *problem = "A header is malformed";
                return 400;
            }
            std::string value = field.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
            r.headers.emplace(field.substr(0, colon), std::move(value));
        }
        if (r.has_header("Transfer-Encoding")) {
            *problem = "Send the body with a Content-Length";
            return 411;
        }
        c.bodyLength = 0;
        if (r.has_header("Content-Length")) {
            const std::string length = r.get_header_value("Content-Length");
            if (length.empty() || length.size() > 12 || r.headers.count("Content-Length") > 1 ||
                !std::all_of(length.begin(), length.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                *problem = "The Content-Length is malformed";
                return 400;
            }
            c.bodyLength = std::stoull(length);
            if (c.bodyLength > config.maxBodyBytes) {
                *problem = "The request body is too large";
                return 413;
            }
        }
        std::string connection = r.get_header_value("Connection");
        std::transform(connection.begin(), connection.end(), connection.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        c.keepAlive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                             : connection.find("keep-alive") != std::string::npos;
        size_t query = r.target.find('?');
        r.path = percentDecode(r.target.substr(0, query), false);
        if (query != std::string::npos) addParams(r, r.target.substr(query + 1));
        return 0;
    }

    static void addParams(Request& r, const std::string& text) {
        size_t start = 0;
        while (start <= text.size() && r.params.size() < 256) {
            size_t amp = text.find('&', start);
            if (amp == std::string::npos) amp = text.size();
            std::string pair = text.substr(start, amp - start);
            if (!pair.empty()) {
                size_t eq = pair.find('=');
                r.params.emplace(percentDecode(pair.substr(0, eq), true),
                                 eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1), true));
            }
            start = amp + 1;
        }
    }

    void takeDone(Loop& loop) {
        std::vector<Loop::Done> done;
        {
            std::lock_guard lock(loop.doneMutex);
            done.swap(loop.done);
        }
        for (auto& answer : done) {
            auto it = loop.connections.find(answer.fd);
            if (it == loop.connections.end() || it->second->generation != answer.generation) continue;
            startWrite(loop, *it->second, std::move(answer.bytes), answer.close || it->second->peerClosed);
        }
    }

    void sweep(Loop& loop, int64_t now) {
        std::vector<int> expired;
        for (auto& [fd, c] : loop.connections) {
            if (c->phase != Phase::handling && now >= c->deadline) expired.push_back(fd);
        }
        for (int fd : expired) {
            auto& c = *loop.connections[fd];
            if (c.phase == Phase::head || c.phase == Phase::body || c.phase == Phase::writing) ++timedOut;
            closeConnection(loop, fd);
        }
    }

    void stopListening(Loop& loop) {
        if (!loop.listening) return;
        loop.listening = false;
        epoll_ctl(loop.epoll, EPOLL_CTL_DEL, listenFd, nullptr);
        std::vector<int> idle;
        for (auto& [fd, c] : loop.connections) {
            if (c->phase != Phase::handling && c->phase != Phase::writing) idle.push_back(fd);
        }
        for (int fd : idle) closeConnection(loop, fd);
    }

    void run(Loop& loop) {
        pthread_setname_np(pthread_self(), "wb-loop");
        epoll_event events[256];
        int64_t lastSweep = nowMs();
        for (;;) {
            if (stopping.load()) {
                stopListening(loop);
                if (loop.connections.empty() || nowMs() >= drainUntil.load()) break;
            }
            int n = epoll_wait(loop.epoll, events, 256, 100);
            takeDone(loop);
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == listenFd) {
                    if (loop.listening) acceptAll(loop);
                    continue;
                }
                if (fd == loop.wake) {
                    uint64_t count;
                    [[maybe_unused]] auto r = ::read(loop.wake, &count, sizeof count);
                    continue;
                }
                auto it = loop.connections.find(fd);
                if (it == loop.connections.end()) continue;
                Connection& c = *it->second;
                uint32_t what = events[i].events;
                const bool input = what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR);
                if (c.phase == Phase::handling) {
                    // Input (or a hang-up) while its request is with a worker: read once the answer is out.
                    // The answer wakes the loop, unless it is here already.
                    if (!input) continue;
                    c.unread = true;
                    bool answered = false;
                    {
                        std::lock_guard lock(loop.doneMutex);
                        answered = std::any_of(loop.done.begin(), loop.done.end(),
                                               [&](const Loop::Done& d) { return d.generation == c.generation; });
                        if (!answered) loop.waiting.insert(c.generation);
                    }
                    if (answered) takeDone(loop);
                    continue;
                }
                if (c.phase == Phase::writing) {
                    if (what & (EPOLLERR | EPOLLHUP)) {
                        closeConnection(loop, fd);
                        continue;
                    }
                    if (input) c.unread = true;
                    if (what & EPOLLOUT) writeSome(loop, c);
                    continue;
                }
                if (input) readSome(loop, c);
            }
            int64_t now = nowMs();
            if (now - lastSweep >= 100) {
                lastSweep = now;
                sweep(loop, now);
            }
        }
        std::vector<int> left;
        for (auto& [fd, c] : loop.connections) left.push_back(fd);
        for (int fd : left) {
            // A worker may still answer on it: its descriptor is closed once the workers have ended.
            if (loop.connections[fd]->phase == Phase::handling) {
                epoll_ctl(loop.epoll, EPOLL_CTL_DEL, fd, nullptr);
                loop.orphans.push_back(fd);
            }
            closeConnection(loop, fd);
        }
    }

    void work() {
        pthread_setname_np(pthread_self(), "wb-worker");
        for (;;) {
            Job job;
            {
                std::unique_lock lock(jobMutex);
                jobReady.wait(lock, [&] { return workersStop || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            Response response;
            try {
                config.serve(job.request, response);
            } catch (const std::exception&) {
                response = Response{};
                response.status = 500;
                response.set_content(config.refusalBody ? config.refusalBody(500, "Internal error") : "",
                                     "application/json");
            }
            bool keepAlive = job.keepAlive && !stopping.load();
            std::string bytes = serialise(response, keepAlive);
            // The answer goes out from here at once, most often whole; the loop only sends what the
            // socket would not take and reads on. (While its request is with a worker, a connection's
            // descriptor is never closed, so it is still this client's.)
            size_t sent = 0;
            while (sent < bytes.size()) {
                ssize_t n = ::send(job.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    break;  // full, or failed: the loop tries the rest and closes on failure
                }
            }
            bytes.erase(0, sent);
            // The loop is woken only when it has something to do now: the rest of the answer to send, a
            // connection to close, input waiting behind this request, or a stop under way.
            bool wake = !keepAlive || !bytes.empty() || stopping.load();
            {
                std::lock_guard lock(job.loop->doneMutex);
                job.loop->done.push_back({job.fd, job.generation, std::move(bytes), !keepAlive});
                if (job.loop->waiting.erase(job.generation) > 0) wake = true;
            }
            --busy;
            if (wake) wakeLoop(*job.loop);
        }
    }
};

Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Transport::~Transport() {
    stop(0);
}

std::unique_ptr<Transport> Transport::start(TransportConfig config, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Transport> {
        if (error) *error = why;
        return nullptr;
    };
    // Each connection is a descriptor: take what the system allows and keep the cap below it.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        long room = static_cast<long>(files.rlim_cur) - 128;
        config.maxConnections = static_cast<int>(std::max(16L, std::min<long>(config.maxConnections, room)));
    }
    auto impl = std::make_unique<Impl>();
    impl->config = std::move(config);
    const auto& cfg = impl->config;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    std::string service = std::to_string(cfg.port);
    if (getaddrinfo(cfg.host.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return fail("cannot resolve " + cfg.host);
    std::string why = "cannot listen on " + cfg.host + ":" + service;
    for (addrinfo* a = found; a && impl->listenFd < 0; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 4096) == 0) {
            impl->listenFd = fd;
        } else {
            why += std::string(": ") + std::strerror(errno);
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (impl->listenFd < 0) return fail(why);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(impl->listenFd, reinterpret_cast<sockaddr*>(&bound), &size);
    impl->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in&>(bound).sin_port);

    for (int i = 0; i < std::max(1, cfg.loops); ++i) {
        auto loop = std::make_unique<Loop>();
        loop->epoll = epoll_create1(EPOLL_CLOEXEC);
        loop->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (loop->epoll < 0 || loop->wake < 0) return fail("cannot make an event loop");
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = loop->wake;
        epoll_ctl(loop->epoll, EPOLL_CTL_ADD, loop->wake, &ev);
        ev.events = EPOLLIN | EPOLLEXCLUSIVE;
        ev.data.fd = impl->listenFd;
        epoll_ctl(loop->epoll, EPOLL_CTL_ADD, impl->listenFd, &ev);
        impl->loops.push_back(std::move(loop));
    }
    Impl* raw = impl.get();
    for (int i = 0; i < std::max(1, cfg.workers); ++i) raw->workers.emplace_back([raw] { raw->work(); });
    for (auto& loop : raw->loops) loop->thread = std::thread([raw, l = loop.get()] { raw->run(*l); });
    return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

int Transport::port() const {
    return impl_->port;
}

TransportCounts Transport::counts() const {
    return {impl_->open.load(), impl_->accepted.load(), impl_->refused.load(), impl_->timedOut.load(),
            impl_->busy.load()};
}

void Transport::stop(int drainMs) {
    if (!impl_) return;
    auto& impl = *impl_;
    if (!impl.stopping.exchange(true)) {
        impl.drainUntil = nowMs() + std::max(0, drainMs);
        // New connections are refused from now on (a balancer's health check sees it at once).
        if (impl.listenFd >= 0) ::shutdown(impl.listenFd, SHUT_RDWR);
    } else {
        impl.drainUntil = std::min<int64_t>(impl.drainUntil.load(), nowMs() + std::max(0, drainMs));
    }
    for (auto& loop : impl.loops) impl.wakeLoop(*loop);
    for (auto& loop : impl.loops) {
        if (loop->thread.joinable()) loop->thread.join();
    }
    {
        std::lock_guard lock(impl.jobMutex);
        impl.workersStop = true;
    }
    impl.jobReady.notify_all();
    for (auto& worker : impl.workers) {
        if (worker.joinable()) worker.join();
    }
    impl.workers.clear();
    for (auto& loop : impl.loops) {
        for (int fd : loop->orphans) ::close(fd);
        loop->orphans.clear();
    }
}

}  // namespace wbserver::http
