// A server that takes the connection and never answers, and one that drips its answer a byte a second:
// every request ends at its deadline, so a headless run of 600 frames against either ends within one
// deadline (plus a second) of the same run offline, and ends cleanly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/online/http_client.h"
#include "game_process.h"

namespace {

using wb::test::GameRun;
using wb::test::runGame;
using wb::test::TempFolder;

// Listens on a loopback port. Silent: never accepts (the kernel completes the connection; nothing is ever
// read or written). Dripping: accepts and writes a never-ending status line and header, one byte a second
// to every connection.
class HostileServer {
public:
    explicit HostileServer(bool drips) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (drips) thread_ = std::thread([this] { drip(); });
    }
    ~HostileServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int c : clients_) ::close(c);
        ::close(fd_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void drip() {
        const std::string answer = "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(100000, 'a');
        std::vector<std::size_t> sent;
        auto last = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                int c = ::accept(fd_, nullptr, nullptr);
                if (c >= 0) {
                    clients_.push_back(c);
                    sent.push_back(0);
                }
            }
            if (std::chrono::steady_clock::now() - last < std::chrono::seconds(1)) continue;
            last = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < clients_.size(); ++i) {
                if (sent[i] < answer.size() && ::send(clients_[i], &answer[sent[i]], 1, MSG_NOSIGNAL) == 1) ++sent[i];
            }
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

double secondsOf(const std::vector<std::string>& args, GameRun& run) {
    const auto started = std::chrono::steady_clock::now();
    run = runGame(args, {{"SDL_AUDIODRIVER", "dummy"}});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

TEST(ServerDeadline, AHeadlessRunEndsWithinOneDeadlineOfASilentOrDrippingServer) {
    const double deadline = wb::online::HttpLimits{}.deadlineSeconds;
    TempFolder offlineData("deadline-offline");
    GameRun run;
    const double offline =
        secondsOf({"--headless", "--frames", "600", "--data-dir", offlineData.path.string(), "--offline"}, run);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (bool drips : {false, true}) {
        SCOPED_TRACE(drips ? "a server dripping a byte a second" : "a server that never answers");
        HostileServer server(drips);
        TempFolder data(drips ? "deadline-drip" : "deadline-silent");
        const double took =
            secondsOf({"--headless", "--frames", "600", "--data-dir", data.path.string(), "--server", server.url()},
                      run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_LE(took - offline, deadline + 1.0) << "offline " << offline << " s, against the server " << took
                                                  << " s\n"
                                                  << run.err;
        EXPECT_NE(run.err.find("timed out"), std::string::npos) << "the requests did reach the server";
    }
}

}  // namespace
