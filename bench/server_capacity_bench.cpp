// How many player sessions a second the server takes on this machine, measured beside a trivial
// cpp-httplib server that answers the same requests with a fixed text (the anchor: what the machine and
// the client can do at all). A session is what a game start sends: a new connection, a device sign-in
// making a new account, UpdateUserData, UpdatePlayerStatistics and GetLeaderboardAroundPlayer. 1,000
// clients run sessions at once for a few seconds while 2,000 idle kept-alive connections and 200 clients
// sending a byte a second stay open. Afterwards every acknowledged write is looked for in the store.
//
//   server_capacity_bench [--runs N] [--seconds S] [--clients N] [--idle N] [--slow N] [--only NAME]
//   server_capacity_bench --only guessers        (32 parallel password guessers: peak memory, refusals)
//
// Configurations: anchor; SQLite, one process; PostgreSQL with one process, and with 2 and 4 processes
// behind haproxy (when haproxy is installed). Loopback only; every loop is bounded in time and count.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server/passwords.h"
#include "server_processes.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    int runs = 3;
    double seconds = 6;
    int clients = 1000;
    int idle = 2000;
    int slow = 200;
    std::string only;
    int dbConnections = 0;  // PostgreSQL connections a process (0: twice the cores)
};

// --- the anchor: a minimal cpp-httplib server in a child process ---

int runAnchor(int writeFd) {
    httplib::Server http;
    // A thread for every client, so that the anchor is never short of workers.
    http.new_task_queue = [] { return new httplib::ThreadPool(1100); };
    http.set_tcp_nodelay(true);
    // The library listens with a queue of 5; a thousand clients arriving at once would wait for retries.
    int listening = -1;
    http.set_socket_options([&](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = sock;
    });
    const std::string answer =
        R"({"code":200,"status":"OK","data":{"PlayFabId":"0123456789ABCDEF","SessionTicket":"anchor-ticket","NewlyCreated":true}})";
    http.Post(R"(/Client/([A-Za-z0-9_]{1,64}))", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "application/json");
    });
    int port = http.bind_to_any_port("127.0.0.1");
    if (listening >= 0) ::listen(listening, 4096);
    std::string line = std::to_string(port) + "\n";
    if (::write(writeFd, line.data(), line.size()) < 0) return 1;
    ::close(writeFd);
    http.listen_after_bind();
    return 0;
}

struct Child {
    pid_t pid = -1;
    int port = 0;
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

Child startAnchor() {
    Child child;
    int out[2];
    if (pipe(out) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        close(out[0]);
        execl("/proc/self/exe", "server_capacity_bench", "--anchor", std::to_string(out[1]).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buffer[32] = {};
    ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (n > 0) child.port = std::atoi(buffer);
    return child;
}

// --- haproxy in front of several server processes ---

Child startHaproxy(const std::vector<int>& ports, const fs::path& folder) {
    Child child;
    // A free port for the front end: bind, read it back, release (haproxy takes it a moment later).
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    child.port = ntohs(address.sin_port);
    ::close(probe);
    fs::path config = folder / "haproxy.cfg";
    std::ofstream out(config);
    // Each of haproxy's connections takes two descriptors: keep it under the file limit.
    out << "global\n  maxconn 9000\n  nbthread 4\n"
           "defaults\n  mode http\n  timeout connect 5s\n  timeout client 60s\n  timeout server 30s\n"
           "  timeout http-request 5s\n  timeout http-keep-alive 60s\n  option forwardfor\n  option http-keep-alive\n"
           "frontend players\n  bind 127.0.0.1:"
        << child.port << "\n  maxconn 9000\n  default_backend servers\n"
        << "backend servers\n  balance roundrobin\n  http-reuse always\n  option httpchk GET /healthz\n";
    for (size_t i = 0; i < ports.size(); ++i)
        out << "  server s" << i << " 127.0.0.1:" << ports[i] << " check inter 2s maxconn 2000\n";
    out.close();
    child.pid = fork();
    if (child.pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("haproxy", "haproxy", "-db", "-f", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once it answers.
    for (int i = 0; i < 100; ++i) {
        httplib::Client probeClient("127.0.0.1", child.port);
        probeClient.set_connection_timeout(0, 200000);
        auto reply = probeClient.Get("/healthz");
        if (reply && reply->status == 200) return child;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    child.stop();
    child.port = 0;
    return child;
}

// --- background connections ---

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

const std::string healthRequest = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Idle kept-alive connections: each asks once, reads the answer, then stays silent.
std::vector<int> openIdle(int port, int count, bool ask) {
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        int fd = connectTo(port);
        if (fd < 0) break;
        if (ask) {
            [[maybe_unused]] auto sent = ::send(fd, healthRequest.data(), healthRequest.size(), MSG_NOSIGNAL);
            pollfd p{fd, POLLIN, 0};
            char buffer[1024];
            if (::poll(&p, 1, 5000) > 0) [[maybe_unused]] auto got = ::recv(fd, buffer, sizeof buffer, 0);
        }
        fds.push_back(fd);
    }
    return fds;
}

// Connections that send a request one byte a second; each one cut off is opened again.
struct SlowClients {
    std::atomic<bool> stop{false};
    std::atomic<int> cutOff{0};
    std::atomic<int> open{0};
    std::thread thread;

    void start(int port, int count) {
        thread = std::thread([this, port, count] {
            struct Slow {
                int fd;
                size_t at;
            };
            std::vector<Slow> slow;
            for (int i = 0; i < count; ++i) slow.push_back({connectTo(port), 0});
            while (!stop.load()) {
                int live = 0;
                for (auto& s : slow) {
                    if (s.fd < 0) {
                        s = {connectTo(port), 0};
                        continue;
                    }
                    char buffer[512];
                    ssize_t got = ::recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                                  ::send(s.fd, healthRequest.data() + (s.at % healthRequest.size()), 1, MSG_NOSIGNAL) != 1;
                    if (closed || got > 0) {
                        if (closed) ++cutOff;
                        ::close(s.fd);
                        s = {connectTo(port), 0};
                    } else {
                        ++s.at;
                        ++live;
                    }
                }
                open = live;
                for (int i = 0; i < 10 && !stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (auto& s : slow) {
                if (s.fd >= 0) ::close(s.fd);
            }
        });
    }
    void finish() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

// --- the sessions ---

struct Tally {
    std::mutex mutex;
    std::vector<double> requestMs;
    std::map<std::string, std::vector<double>> byCall;  // the same, call by call
    std::atomic<int64_t> sessions{0};
    std::atomic<int64_t> timeouts{0};
    std::atomic<int64_t> errors{0};
    std::atomic<int64_t> dataAcknowledged{0};
    std::atomic<int64_t> statsAcknowledged{0};
};

// One client's sessions until the time is up (at most `maxSessions`).
void client(int id, int port, Clock::time_point until, int maxSessions, const std::string& runTag, Tally& tally) {
    std::vector<double> ms;
    std::map<std::string, std::vector<double>> byCall;
    ms.reserve(256);
    for (int k = 0; k < maxSessions && Clock::now() < until; ++k) {
        httplib::Client http("127.0.0.1", port);
        http.set_keep_alive(true);
        // A request's head and body go out as two writes: without this the body waits for the server's
        // delayed acknowledgement of the head (40 ms on Linux), for the anchor and the server alike.
        http.set_tcp_nodelay(true);
        http.set_connection_timeout(5, 0);
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        std::string ticket;
        bool ok = true;
        auto call = [&](const char* name, const nlohmann::json& body) -> nlohmann::json {
            httplib::Headers headers;
            if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
            auto started = Clock::now();
            auto reply = http.Post((std::string("/Client/") + name).c_str(), headers, body.dump(), "application/json");
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            byCall[name].push_back(ms.back());
            if (!reply) {
                (reply.error() == httplib::Error::Read || reply.error() == httplib::Error::ConnectionTimeout
                     ? tally.timeouts
                     : tally.errors)++;
                ok = false;
                return nullptr;
            }
            if (reply->status != 200) {
                if (tally.errors++ < 3) std::fprintf(stderr, "  %s: %d %s\n", name, reply->status, reply->body.substr(0, 200).c_str());
                ok = false;
                return nullptr;
            }
            auto parsed = nlohmann::json::parse(reply->body, nullptr, false);
            return parsed.is_object() ? parsed["data"] : nlohmann::json();
        };
        std::string device = runTag + "-" + std::to_string(id) + "-" + std::to_string(k);
        auto login = call("LoginWithAndroidDeviceID", {{"TitleId", "WUMB"}, {"AndroidDeviceId", device}, {"CreateAccount", true}});
        if (!ok) continue;
        ticket = login.value("SessionTicket", "");
        call("UpdateUserData", {{"Data", {{"Progress", device}}}});
        if (ok) ++tally.dataAcknowledged;
        if (!ok) continue;
        call("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_1"}, {"Value", (id * 7919 + k) % 100000}}}}});
        if (ok) ++tally.statsAcknowledged;
        if (!ok) continue;
        call("GetLeaderboardAroundPlayer", {{"StatisticName", "Level_1"}, {"MaxResultsCount", 10}});
        if (ok) ++tally.sessions;
    }
    std::lock_guard lock(tally.mutex);
    tally.requestMs.insert(tally.requestMs.end(), ms.begin(), ms.end());
    for (auto& [name, list] : byCall) tally.byCall[name].insert(tally.byCall[name].end(), list.begin(), list.end());
}

struct Outcome {
    double sessionsPerSecond = 0;
    double p50 = 0, p99 = 0;
    int64_t timeouts = 0, errors = 0, lost = 0;
    double peakMb = 0;
    double cpuUsPerSession = 0;  // the servers' CPU time (user and system) over the sessions done
    int idleOpen = 0, slowOpen = 0, slowCut = 0;
    std::map<std::string, std::pair<double, double>> byCall;  // p50 and p99 of each call
};

// CPU time a process has used so far, in microseconds.
double cpuUs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());  // utime, stime
    }
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakRssMb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// Writes acknowledged but missing from the store.
int64_t lostWrites(const std::string& database, const std::string& runTag, const Tally& tally) {
    std::string error;
    auto db = wbserver::openDatabase(database, &error);
    if (!db) return tally.dataAcknowledged + tally.statsAcknowledged;
    int64_t data = 0, stats = 0;
    db->transaction([&](wbserver::Sql& sql) {
        data = sql.query("SELECT COUNT(*) FROM user_data WHERE key = 'Progress' AND value LIKE $1", {runTag + "-%"})[0].integer(0);
        stats = sql.query(
                       "SELECT COUNT(*) FROM statistics s JOIN identities i ON i.player_id = s.player_id "
                       "WHERE s.name = 'Level_1' AND i.kind = 'AndroidDevice' AND i.user_id LIKE $1",
                       {runTag + "-%"})[0]
                    .integer(0);
    });
    return std::max<int64_t>(0, tally.dataAcknowledged - data) + std::max<int64_t>(0, tally.statsAcknowledged - stats);
}

Outcome measure(const Options& options, int port, const std::vector<pid_t>& servers, const std::string& database,
                bool background) {
    static int runNumber = 0;
    std::string runTag = "cap" + std::to_string(getpid()) + "r" + std::to_string(++runNumber);
    Outcome outcome;
    std::vector<int> idle;
    SlowClients slow;
    if (background) {
        idle = openIdle(port, options.idle, true);
        outcome.idleOpen = static_cast<int>(idle.size());
        slow.start(port, options.slow);
    }
    Tally tally;
    double cpuBefore = 0;
    for (pid_t pid : servers) cpuBefore += cpuUs(pid);
    auto started = Clock::now();
    auto until = started + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    std::vector<std::thread> clients;
    clients.reserve(options.clients);
    for (int i = 0; i < options.clients; ++i)
        clients.emplace_back(client, i, port, until, 10000, runTag, std::ref(tally));
    for (auto& c : clients) c.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    double cpuAfter = 0;
    for (pid_t pid : servers) cpuAfter += cpuUs(pid);
    if (tally.sessions > 0) outcome.cpuUsPerSession = (cpuAfter - cpuBefore) / static_cast<double>(tally.sessions);
    if (background) {
        // The idle ones must still be open: each is asked once more.
        int stillOpen = 0;
        for (int fd : idle) {
            char buffer[1024];
            ssize_t early = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (early == 0) continue;
            if (::send(fd, healthRequest.data(), healthRequest.size(), MSG_NOSIGNAL) < 0) continue;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0) ++stillOpen;
        }
        outcome.idleOpen = stillOpen;
        outcome.slowOpen = slow.open.load();
        slow.finish();
        outcome.slowCut = slow.cutOff.load();
        for (int fd : idle) ::close(fd);
    }
    auto& l = tally.requestMs;
    std::sort(l.begin(), l.end());
    auto percentile = [&](double p) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(p * l.size()))]; };
    outcome.sessionsPerSecond = tally.sessions / seconds;
    outcome.p50 = percentile(0.5);
    outcome.p99 = percentile(0.99);
    for (auto& [name, list] : tally.byCall) {
        std::sort(list.begin(), list.end());
        auto at = [&](double p) { return list[std::min(list.size() - 1, static_cast<size_t>(p * list.size()))]; };
        if (!list.empty()) outcome.byCall[name] = {at(0.5), at(0.99)};
    }
    outcome.timeouts = tally.timeouts;
    outcome.errors = tally.errors;
    for (pid_t pid : servers) outcome.peakMb = std::max(outcome.peakMb, peakRssMb(pid));
    if (!database.empty()) outcome.lost = lostWrites(database, runTag, tally);
    return outcome;
}

// The session's score goes straight onto the board as the plain statistic it is (with run checks on, a
// level score without a run would be kept as the player's own only, and the board call would not see it).
std::vector<std::string> serverArgs(int dbConnections) {
    return {"--no-run-checks", "--max-per-address", "20000", "--max-connections", "19000", "--sign-ins-per-minute", "0",
            "--accounts-per-hour", "0", "--trusted-proxy", "127.0.0.1", "--db-connections", std::to_string(dbConnections)};
}

void report(const std::string& name, std::vector<Outcome> runs, double anchor) {
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(static_cast<double>(field(r)));
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    double sessions = median([](const Outcome& o) { return o.sessionsPerSecond; });
    std::printf("%-26s %9.0f %6.2f %8.1f %8.1f %8.0f %8.0f %6.0f %8.1f %6.0f %6.0f %6.0f %9.0f\n", name.c_str(), sessions,
                anchor > 0 ? sessions / anchor : 1.0, median([](const Outcome& o) { return o.p50; }),
                median([](const Outcome& o) { return o.p99; }), median([](const Outcome& o) { return o.timeouts; }),
                median([](const Outcome& o) { return o.errors; }), median([](const Outcome& o) { return o.lost; }),
                median([](const Outcome& o) { return o.peakMb; }), median([](const Outcome& o) { return o.idleOpen; }),
                median([](const Outcome& o) { return o.slowOpen; }), median([](const Outcome& o) { return o.slowCut; }),
                median([](const Outcome& o) { return o.cpuUsPerSession; }));
    if (!runs.empty() && !runs[0].byCall.empty()) {
        std::printf("%-26s", "  p50 / p99 ms by call:");
        for (const auto& [call, unused] : runs[0].byCall) {
            std::printf(" %s %.1f / %.1f;", call.c_str(),
                        median([&](const Outcome& o) { return o.byCall.count(call) ? o.byCall.at(call).first : 0.0; }),
                        median([&](const Outcome& o) { return o.byCall.count(call) ? o.byCall.at(call).second : 0.0; }));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// 32 guessers at once against e-mail sign-ins at the real (interactive) Argon2id cost: one scene where all
// guess one account from addresses of their own, one where each guesses an account of its own. Reports the
// server's peak memory and what was refused.
void guessers(const fs::path& folder) {
    std::string db = (folder / "guessers.sqlite").string();
    auto server = wbbench::ServerProcess::start(db, {"--trusted-proxy", "127.0.0.1", "--max-per-address", "1000"});
    if (server.port <= 0) return;
    constexpr int count = 32;
    auto make = [&](int n) {
        httplib::Client http("127.0.0.1", server.port);
        http.set_read_timeout(30, 0);
        httplib::Headers from = {{"X-Forwarded-For", "198.18.1." + std::to_string(n + 1)}};
        auto login = http.Post("/Client/LoginWithAndroidDeviceID", from,
                               nlohmann::json{{"TitleId", "WUMB"}, {"AndroidDeviceId", "guessed-" + std::to_string(n)},
                                              {"CreateAccount", true}}.dump(),
                               "application/json");
        if (!login || login->status != 200) return false;
        std::string ticket = nlohmann::json::parse(login->body)["data"]["SessionTicket"];
        httplib::Headers auth = {{"X-Authorization", ticket}, {"X-Forwarded-For", "198.18.1." + std::to_string(n + 1)}};
        auto added = http.Post("/Client/AddUsernamePassword", auth,
                               nlohmann::json{{"Username", "guessed" + std::to_string(n)},
                                              {"Email", "guessed" + std::to_string(n) + "@example.com"},
                                              {"Password", "TheRightOne"}}.dump(),
                               "application/json");
        return added && added->status == 200;
    };
    for (int n = 0; n < count; ++n) {
        if (!make(n)) {
            std::printf("guessers: could not make account %d\n", n);
            server.stop();
            return;
        }
    }
    for (bool ownAccounts : {false, true}) {
        std::atomic<int> wrong{0}, refused{0}, other{0};
        auto until = Clock::now() + std::chrono::seconds(5);
        std::vector<std::thread> threads;
        for (int g = 0; g < count; ++g) {
            threads.emplace_back([&, g] {
                httplib::Client http("127.0.0.1", server.port);
                http.set_read_timeout(30, 0);
                httplib::Headers from = {{"X-Forwarded-For", "198.51.100." + std::to_string(g + 1)}};
                std::string email = "guessed" + std::to_string(ownAccounts ? g : 0) + "@example.com";
                for (int k = 0; k < 2000 && Clock::now() < until; ++k) {
                    auto reply = http.Post("/Client/LoginWithEmailAddress", from,
                                           nlohmann::json{{"TitleId", "WUMB"}, {"Email", email},
                                                          {"Password", "guess-" + std::to_string(k)}}.dump(),
                                           "application/json");
                    if (reply && reply->status == 400) ++wrong;
                    else if (reply && reply->status == 429) ++refused;
                    else ++other;
                }
            });
        }
        for (auto& t : threads) t.join();
        std::printf("32 guessers, %-28s %6d checked and wrong, %6d refused (429/1199), %d other; server peak %.0f MB\n",
                    ownAccounts ? "each on an account of its own:" : "all on one account:", wrong.load(), refused.load(),
                    other.load(), peakRssMb(server.pid));
    }
    // The right password is refused while the account waits, and taken once the wait is over: shown in the
    // tests with a moved clock; here only that the server still answers.
    httplib::Client http("127.0.0.1", server.port);
    auto health = http.Get("/healthz");
    std::printf("after the guessing the server %s\n", health && health->status == 200 ? "answers" : "does NOT answer");
    server.stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--anchor") return runAnchor(std::atoi(argv[2]));
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::printf("server_capacity_bench [--runs N] [--seconds S] [--clients N] [--idle N] [--slow N] [--only NAME]\n"
                        "                      [--db-connections N]   (PostgreSQL connections a process; default 2 x cores)\n"
                        "  NAME: anchor (only), sqlite, postgres, \"postgres, 2\", \"postgres, 4\", or guessers\n");
            return 0;
        }
    }
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--runs") options.runs = std::clamp(std::atoi(argv[i + 1]), 1, 9);
        if (arg == "--seconds") options.seconds = std::clamp(std::atof(argv[i + 1]), 1.0, 60.0);
        if (arg == "--clients") options.clients = std::clamp(std::atoi(argv[i + 1]), 1, 2000);
        if (arg == "--idle") options.idle = std::clamp(std::atoi(argv[i + 1]), 0, 5000);
        if (arg == "--slow") options.slow = std::clamp(std::atoi(argv[i + 1]), 0, 1000);
        if (arg == "--only") options.only = argv[i + 1];
        if (arg == "--db-connections") options.dbConnections = std::clamp(std::atoi(argv[i + 1]), 1, 240);
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < static_cast<rlim_t>(options.clients + options.idle + options.slow + 500)) {
        std::fprintf(stderr, "raise the open file limit (ulimit -n) to %d\n", options.clients + options.idle + options.slow + 500);
        return 1;
    }
    wbserver::initialiseSecrets();
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%d clients, %d idle, %d byte-a-second, %.0f s a run, medians of %d runs, %d cores\n", options.clients,
                options.idle, options.slow, options.seconds, options.runs, cores);
    std::printf("%-26s %9s %6s %8s %8s %8s %8s %6s %8s %6s %6s %6s %9s\n", "configuration", "sessions/s", "ratio", "p50 ms",
                "p99 ms", "timeouts", "errors", "lost", "peak MB", "idle", "slow", "cut", "cpu us/s");
    auto wanted = [&](const std::string& name) { return options.only.empty() || name.find(options.only) != std::string::npos; };
    fs::path folder = fs::temp_directory_path() / ("wb-capacity-" + std::to_string(getpid()));
    fs::create_directories(folder);
    if (options.only == "guessers") {
        guessers(folder);
        fs::remove_all(folder);
        return 0;
    }

    double anchor = 0;
    {
        std::vector<Outcome> runs;
        for (int r = 0; r < options.runs; ++r) {
            Child child = startAnchor();
            if (child.port <= 0) {
                std::fprintf(stderr, "the anchor did not start\n");
                return 1;
            }
            // The anchor runs without the idle and slow connections: each would hold one of its threads.
            runs.push_back(measure(options, child.port, {child.pid}, "", false));
            child.stop();
        }
        report("anchor (cpp-httplib)", runs, 0);
        std::vector<double> v;
        for (auto& o : runs) v.push_back(o.sessionsPerSecond);
        std::sort(v.begin(), v.end());
        anchor = v[v.size() / 2];
    }

    if (wanted("sqlite")) {
        std::vector<Outcome> runs;
        for (int r = 0; r < options.runs; ++r) {
            std::string db = (folder / ("run" + std::to_string(r) + ".sqlite")).string();
            auto server = wbbench::ServerProcess::start(db, serverArgs(std::max(2, cores)));
            if (server.port <= 0) return 1;
            runs.push_back(measure(options, server.port, {server.pid}, db, true));
            server.stop();
        }
        report("sqlite, 1 process", runs, anchor);
    }
    wbbench::PostgresCluster cluster;
    if (cluster.url.empty()) {
        std::printf("PostgreSQL cannot run here: %s\n", cluster.reason.c_str());
    } else {
        bool haproxy = std::system("command -v haproxy >/dev/null 2>&1") == 0;
        for (int processes : {1, 2, 4}) {
            std::string name = "postgres, " + std::to_string(processes) + " process" + (processes > 1 ? "es" : "");
            if (!wanted(name)) continue;
            if (processes > 1 && !haproxy) {
                std::printf("%-26s haproxy is not installed\n", name.c_str());
                continue;
            }
            std::vector<Outcome> runs;
            for (int r = 0; r < options.runs; ++r) {
                std::string schema = "cap_" + wbserver::randomHex(6);
                {
                    std::string error;
                    auto admin = wbserver::openPostgres(cluster.url, 1, &error);
                    if (!admin) return 1;
                    admin->transaction([&](wbserver::Sql& sql) { sql.execute("CREATE SCHEMA " + schema); });
                }
                std::string db = cluster.url + "&options=-csearch_path%3D" + schema;
                // The cluster allows 300 connections: the processes share them.
                int connections = std::max(4, std::min(options.dbConnections > 0 ? options.dbConnections : 2 * cores, 240 / processes));
                std::vector<wbbench::ServerProcess> servers;
                std::vector<pid_t> pids;
                std::vector<int> ports;
                for (int p = 0; p < processes; ++p) {
                    servers.push_back(wbbench::ServerProcess::start(db, serverArgs(connections)));
                    pids.push_back(servers.back().pid);
                    ports.push_back(servers.back().port);
                }
                Child proxy;
                int port = ports[0];
                if (processes > 1) {
                    proxy = startHaproxy(ports, folder);
                    port = proxy.port;
                }
                if (port > 0) runs.push_back(measure(options, port, pids, db, true));
                proxy.stop();
                for (auto& s : servers) s.stop();
            }
            report(name, runs, anchor);
        }
    }
    fs::remove_all(folder);
    return 0;
}
