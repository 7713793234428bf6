// wumbleton-server: serves the game's backend, or runs a development identity provider command.
//
//   wumbleton-server [--listen HOST:PORT] [--db PATH | --db postgresql://...] [--title-id ID] [--threads N]
//                    [--db-connections N] [--event-loops N] [--max-connections N] [--max-per-address N]
//                    [--idle-timeout SECONDS] [--trusted-proxy ADDRESS]... [--sign-ins-per-minute N]
//                    [--accounts-per-hour N] [--drain-seconds N] [--quiet]
//                    [--no-run-checks] [--content DIR] [--run-workers N] [--run-cpu-seconds N]
//                    [--run-queue N] [--runs-per-hour N] [--run-store-mb N]
//   wumbleton-server --db DB dev-account NAME [--first-name TEXT] [--friend NAME]...   (password on stdin)
//   wumbleton-server --db DB dev-friends NAME FRIEND
//   wumbleton-server --db DB dev-token facebook|google NAME                             (password on stdin)
//   wumbleton-server --db DB remote-set KEY VALUE | remote-unset KEY | remote-list
//   wumbleton-server --db DB message-add TEXT
//   wumbleton-server --db DB events                 (analytics events per day and name)
//   wumbleton-server --db DB posts                  (what players shared to the development feed)
//   wumbleton-server verify-run                     (replays one run read on stdin: what the run pool starts)
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/run_replay.h"
#include "server/server.h"
#include "server/store.h"
#include "server/telemetry.h"

namespace {

int usage() {
    std::cerr << "usage: wumbleton-server [--listen HOST:PORT] [--db PATH|postgresql://URL] [--title-id ID]\n"
                 "                        [--threads N] [--db-connections N] [--event-loops N]\n"
                 "                        [--max-connections N] [--max-per-address N] [--idle-timeout SECONDS]\n"
                 "                        [--trusted-proxy ADDRESS]... [--sign-ins-per-minute N]\n"
                 "                        [--accounts-per-hour N] [--drain-seconds N] [--quiet]\n"
                 "                        [--no-run-checks] [--content DIR] [--run-workers N]\n"
                 "                        [--run-cpu-seconds N] [--run-queue N] [--runs-per-hour N]\n"
                 "                        [--run-store-mb N]\n"
                 "  --db-connections: PostgreSQL connections, or SQLite reader connections (default: from the cores)\n"
                 "  --sign-ins-per-minute, --accounts-per-hour: per client address; 0 turns the limit off\n"
                 "  --trusted-proxy: a balancer whose X-Forwarded-For names the client\n"
                 "       wumbleton-server --db DB dev-account NAME [--first-name TEXT] [--friend NAME]...\n"
                 "       wumbleton-server --db DB dev-friends NAME FRIEND\n"
                 "       wumbleton-server --db DB dev-token facebook|google NAME\n"
                 "       wumbleton-server --db DB remote-set KEY VALUE | remote-unset KEY | remote-list\n"
                 "       wumbleton-server --db DB message-add TEXT\n"
                 "       wumbleton-server --db DB events\n"
                 "       wumbleton-server --db DB posts\n"
                 "       wumbleton-server verify-run\n"
                 "The dev-account and dev-token commands read the password from the first line of standard "
                 "input.\n";
    return 2;
}

// Fills in host and port only after every check has passed, so a refused address leaves `config`
// as it was. For example, "[::1]:8080" splits at index 5 into "[::1]" and "8080", and the brackets
// are then stripped to give "::1".
bool splitListen(const std::string& address, wbserver::ServerConfig& config) {
    // The last colon is the separator, since an IPv6 host contains colons of its own.
    auto colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        size_t used = 0;
        int port = std::stoi(address.substr(colon + 1), &used);
        // stoi stops quietly at the first non-digit, so the count of characters used is compared
        // with the length: "80x" uses 2 of 3 and is refused. An empty host, as in ":80", is
        // refused as well, while port 0 is accepted.
        if (used != address.size() - colon - 1 || port < 0 || port > 65535 || host.empty()) return false;
        config.host = host;
        config.port = port;
    } catch (const std::exception&) {
        // stoi throws when there are no digits or the number does not fit an int.
        return false;
    }
    return true;
}

// A stored text on one line of the listing: control characters (a newline in a message) become spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would otherwise
        // be negative, count as below 0x20 and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

// The feed's posts, one a line: number, time (UTC), account, tags, caption, link, message.
int listPosts(const wbserver::ServerConfig& config) {
    std::string error;
    auto posts = wbserver::devPosts(config, &error);
    if (!posts) {
        std::cerr << "wumbleton-server: " << error << "\n";
        return 1;
    }
    for (const auto& p : *posts) {
        // An empty account tag or link prints as "-" so that the later columns keep their places.
        // The message comes last and can simply be left out.
        std::cout << p.id << "  " << wbserver::isoTime(p.created) << "  " << p.account << "  "
                  << (p.ref.empty() ? "-" : p.ref) << "  \"" << oneLine(p.caption) << "\"  "
                  << (p.link.empty() ? "-" : oneLine(p.link));
        if (!p.message.empty()) std::cout << "  \"" << oneLine(p.message) << "\"";
        std::cout << "\n";
    }
    return 0;
}

// Takes one line and drops a trailing carriage return, so input with Windows line ends gives the
// same password. Other spaces are kept, and end of input gives an empty string.
std::string readPassword() {
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The telemetry commands; -1 when `command` is none of them.
int telemetryCommand(const wbserver::ServerConfig& config, const std::vector<std::string>& command) {
    // `command` must not be empty; main checks that before calling.
    const std::string& name = command[0];
    std::string error;
    bool ok = true;
    // The sizes count the command name itself, so `remote-set KEY VALUE` has 3. A known name with
    // the wrong number of arguments falls through to -1, and main then prints the usage text.
    if (name == "remote-set" && command.size() == 3) {
        ok = wbserver::withTelemetry(config, &error, [&](wbserver::Telemetry& t) {
            t.setRemoteValue(command[1], command[2]);
            std::cout << command[1] << " = " << command[2] << "\n";
        });
    } else if (name == "remote-unset" && command.size() == 2) {
        ok = wbserver::withTelemetry(config, &error, [&](wbserver::Telemetry& t) {
            // Removing a key that was not set is reported but is not an error, so the exit status
            // is still 0.
            std::cout << command[1] << (t.removeRemoteValue(command[1]) ? " removed\n" : " was not set\n");
        });
    } else if (name == "remote-list" && command.size() == 1) {
        ok = wbserver::withTelemetry(config, &error, [](wbserver::Telemetry& t) {
            for (const auto& [key, value] : t.remoteValues()) std::cout << key << " = " << value << "\n";
        });
    } else if (name == "message-add" && command.size() == 2) {
        ok = wbserver::withTelemetry(config, &error, [&](wbserver::Telemetry& t) {
            std::cout << "message " << t.addMessage(command[1]) << " added\n";
        });
    } else if (name == "events" && command.size() == 1) {
        ok = wbserver::withTelemetry(config, &error, [](wbserver::Telemetry& t) {
            for (const auto& c : t.eventsPerDay())
                std::cout << c.day << "  " << c.name << "  " << c.count << "\n";
        });
    } else {
        return -1;
    }
    if (!ok) {
        std::cerr << "wumbleton-server: " << error << "\n";
        return 1;
    }
    return 0;
}

// A positive count within `max`, or nothing.
std::optional<int> count(const std::string& text, int max) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > max) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

// A whole number of at least `least` from the command line, or nothing.
std::optional<int> number(const std::string& text, int least) {
    try {
        size_t used = 0;
        int value = std::stoi(text, &used);
        if (used != text.size() || value < least) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int main(int argc, char** argv) {
    // The run pool's child: one replay, nothing else.
    if (argc == 2 && std::string(argv[1]) == "verify-run") return wbserver::verifyRunCommand(std::cin, std::cout);

    wbserver::ServerConfig config;
    config.database = "wumbleton-server.sqlite";
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    config.threads = std::max(16, 4 * cores);
    config.databaseConnections = -1;  // from the store and the cores, below
    config.eventLoops = std::clamp(cores / 4, 1, 4);
    int drainSeconds = 10;
    // Level boards rank only the runs this server played again (--no-run-checks: the plain boards).
    config.runChecks.enabled = true;
    std::error_code noExe;
    config.runChecks.verifier = std::filesystem::read_symlink("/proc/self/exe", noExe).string();
    bool quiet = false;
    std::vector<std::string> command;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool hasValue = i + 1 < args.size();
        if (arg == "--listen" && hasValue) {
            if (!splitListen(args[++i], config)) return usage();
        } else if (arg == "--db" && hasValue) {
            config.database = args[++i];
        } else if (arg == "--title-id" && hasValue) {
            config.titleId = args[++i];
        } else if (arg == "--threads" && hasValue) {
            config.threads = std::max(1, std::atoi(args[++i].c_str()));
        } else if (arg == "--trusted-proxy" && hasValue) {
            config.trustedProxies.push_back(args[++i]);
        } else if ((arg == "--db-connections" || arg == "--event-loops" || arg == "--max-connections" ||
                    arg == "--max-per-address" || arg == "--idle-timeout" || arg == "--sign-ins-per-minute" ||
                    arg == "--accounts-per-hour" || arg == "--drain-seconds") &&
                   hasValue) {
            bool mayBeZero = arg == "--sign-ins-per-minute" || arg == "--accounts-per-hour" || arg == "--drain-seconds";
            auto value = number(args[++i], mayBeZero ? 0 : 1);
            if (!value) return usage();
            if (arg == "--db-connections") config.databaseConnections = *value;
            if (arg == "--event-loops") config.eventLoops = *value;
            if (arg == "--max-connections") config.maxConnections = *value;
            if (arg == "--max-per-address") config.maxConnectionsPerAddress = *value;
            if (arg == "--idle-timeout") config.idleTimeoutMs = *value * 1000;
            if (arg == "--sign-ins-per-minute") config.guessing.signInsPerMinute = *value;
            if (arg == "--accounts-per-hour") config.guessing.accountsPerHour = *value;
            if (arg == "--drain-seconds") drainSeconds = *value;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--no-run-checks") {
            config.runChecks.enabled = false;
        } else if (arg == "--content" && hasValue) {
            config.runChecks.contentDir = args[++i];
        } else if ((arg == "--run-workers" || arg == "--run-cpu-seconds" || arg == "--run-queue" ||
                    arg == "--runs-per-hour" || arg == "--run-store-mb") &&
                   hasValue) {
            const auto n = count(args[++i], 1000000);
            if (!n) return usage();
            if (arg == "--run-workers") config.runChecks.workers = std::min(*n, 256);
            if (arg == "--run-cpu-seconds") config.runChecks.cpuSecondsPerRun = *n;
            if (arg == "--run-queue") config.runChecks.queueLength = *n;
            if (arg == "--runs-per-hour") config.runChecks.runsPerPlayerPerHour = *n;
            if (arg == "--run-store-mb") config.runChecks.storeCapBytes = int64_t{*n} << 20;
        } else if (arg == "--help" || arg == "-h") {
            return usage();
        } else {
            command.assign(args.begin() + static_cast<long>(i), args.end());
            break;
        }
    }

    bool postgres = config.database.starts_with("postgres");
    if (config.databaseConnections < 0) config.databaseConnections = postgres ? std::max(4, 2 * cores) : std::max(2, cores);
    std::string error;
    if (!command.empty()) {
        if (command[0] == "dev-account" && command.size() >= 2) {
            wbserver::DevAccount account{command[1], "", "", {}};
            for (size_t i = 2; i < command.size(); ++i) {
                if (command[i] == "--first-name" && i + 1 < command.size()) {
                    account.firstName = command[++i];
                } else if (command[i] == "--friend" && i + 1 < command.size()) {
                    account.friends.push_back(command[++i]);
                } else {
                    return usage();
                }
            }
            account.password = readPassword();
            if (!wbserver::addDevAccount(config, account, &error)) {
                std::cerr << "wumbleton-server: " << error << "\n";
                return 1;
            }
            std::cout << "development account " << account.name << " made\n";
            return 0;
        }
        if (command[0] == "dev-friends" && command.size() == 3) {
            if (!wbserver::addDevFriends(config, command[1], command[2], &error)) {
                std::cerr << "wumbleton-server: " << error << "\n";
                return 1;
            }
            std::cout << command[1] << " and " << command[2] << " are friends\n";
            return 0;
        }
        if (command[0] == "dev-token" && command.size() == 3) {
            std::string password = readPassword();
            config.port = 0;
            config.host = "127.0.0.1";
            auto server = wbserver::Server::start(config, &error);
            wbserver::DevToken token;
            if (!server || !server->issueDevToken(command[1], command[2], password, &token, &error)) {
                std::cerr << "wumbleton-server: " << error << "\n";
                return 1;
            }
            std::cout << token.accessToken << "\n";
            return 0;
        }
        if (command[0] == "posts" && command.size() == 1) return listPosts(config);
        if (int done = telemetryCommand(config, command); done >= 0) return done;
        return usage();
    }

    // Signals are taken by sigwait below, never by the serving threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!quiet) {
        static std::mutex logMutex;
        config.log = [](const std::string& line) {
            std::lock_guard lock(logMutex);
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }
    auto server = wbserver::Server::start(config, &error);
    if (!server) {
        std::cerr << "wumbleton-server: " << error << "\n";
        return 1;
    }
    std::printf("listening on %s port %d (%s)\n", server->baseUrl().c_str(), server->port(),
                postgres ? "PostgreSQL" : ("SQLite " + config.database).c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    // Requests under way are answered (up to --drain-seconds); then the process ends cleanly.
    server->stop(drainSeconds * 1000);
    return 0;
}
