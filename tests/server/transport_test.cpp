// The HTTP transport as a hostile client meets it: slow and idle connections hold no worker and are cut
// off at their deadlines, malformed requests get a clear refusal, connections are capped per address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server_support.h"

namespace {

using wbtest::Reply;
using wbtest::ServerTest;
using Clock = std::chrono::steady_clock;

// A raw loopback connection.
class Socket {
public:
    explicit Socket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

    // What arrives within `waitMs`, until the server closes or `enough` bytes came; `closed` tells which.
    std::string receive(int waitMs, bool* closed = nullptr, size_t enough = SIZE_MAX) {
        std::string out;
        auto until = Clock::now() + std::chrono::milliseconds(waitMs);
        if (closed) *closed = false;
        while (out.size() < enough) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    // The status of the first answer in `text`, or 0.
    static int statusOf(const std::string& text) {
        if (!text.starts_with("HTTP/1.1 ") || text.size() < 12) return 0;
        return std::stoi(text.substr(9, 3));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string healthRequest() {
    return "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class TransportTest : public ServerTest {
protected:
    void restartWith(int headMs, int idleMs, int perAddress) {
        server_.reset();
        config_.threads = 2;  // few workers: a connection that held one would show at once
        config_.headTimeoutMs = headMs;
        config_.bodyTimeoutMs = headMs;
        config_.idleTimeoutMs = idleMs;
        config_.maxConnectionsPerAddress = perAddress;
        server_ = startAnother();
        ASSERT_TRUE(server_);
    }
};

TEST_P(TransportTest, AByteASecondClientIsCutOffWhileOthersAreServed) {
    restartWith(1500, 60000, 1000);
    // Many more slow and idle connections than workers.
    std::vector<std::unique_ptr<Socket>> slow, idle;
    for (int i = 0; i < 24; ++i) {
        slow.push_back(std::make_unique<Socket>(server_->port()));
        ASSERT_TRUE(slow.back()->connected());
        idle.push_back(std::make_unique<Socket>(server_->port()));
        ASSERT_TRUE(idle.back()->send(healthRequest()));
        EXPECT_EQ(Socket::statusOf(idle.back()->receive(5000, nullptr, 1)), 200);
    }
    const std::string request = "POST /Client/LoginWithAndroidDeviceID HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n";
    auto started = Clock::now();
    size_t sent = 0;
    int served = 0;
    // Each slow client sends one byte at a time; between the bytes, a normal client is served in full.
    bool allCut = false;
    for (size_t byte = 0; byte < request.size() && !allCut; ++byte) {
        allCut = true;
        for (auto& s : slow) allCut = !s->send(request.substr(byte, 1)) && allCut;
        sent = byte + 1;
        Reply reply = post("LoginWithAndroidDeviceID", {{"TitleId", "WUMB"}, {"AndroidDeviceId", "d" + std::to_string(byte)}, {"CreateAccount", true}});
        if (reply.status == 200) ++served;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Cut off at the head's deadline, long before the head was complete.
    for (auto& s : slow) {
        bool closed = false;
        s->receive(3000, &closed);
        EXPECT_TRUE(closed);
    }
    EXPECT_LT(sent, request.size()) << "the slow clients sent their whole head over " << seconds << " s";
    EXPECT_EQ(served, static_cast<int>(sent));
    // The idle ones stay open within their own deadline and are still answered.
    for (auto& s : idle) {
        ASSERT_TRUE(s->send(healthRequest()));
        EXPECT_EQ(Socket::statusOf(s->receive(5000, nullptr, 1)), 200);
    }
}

TEST_P(TransportTest, ASilentKeptAliveConnectionIsClosedAfterItsIdleTime) {
    restartWith(5000, 300, 1000);
    Socket s(server_->port());
    ASSERT_TRUE(s.send(healthRequest()));
    EXPECT_EQ(Socket::statusOf(s.receive(5000, nullptr, 1)), 200);
    bool closed = false;
    s.receive(10000, &closed);
    EXPECT_TRUE(closed);
}

TEST_P(TransportTest, MalformedRequestsAreRefusedAndClosed) {
    restartWith(2000, 60000, 1000);
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    const Case cases[] = {
        {"not HTTP", "HELLO\r\n\r\n", 400},
        {"another version", "GET /healthz HTTP/2.0\r\n\r\n", 400},
        {"a target that is no path", "GET healthz HTTP/1.1\r\n\r\n", 400},
        {"a header without a colon", "GET /healthz HTTP/1.1\r\nnonsense\r\n\r\n", 400},
        {"a chunked body", "POST /Client/GetUserData HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
        {"a length that is no number", "POST /Client/GetUserData HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},
        {"a negative length", "POST /Client/GetUserData HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"two lengths", "POST /Client/GetUserData HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"a body too large", "POST /Client/GetUserData HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
        {"a head too large", "GET /healthz HTTP/1.1\r\nX-Filler: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"a head that never ends", "GET /healthz HTTP/1.1\r\nX-Filler: " + std::string(20000, 'a'), 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Socket s(server_->port());
        ASSERT_TRUE(s.send(c.bytes));
        bool closed = false;
        std::string answer = s.receive(5000, &closed);
        EXPECT_EQ(Socket::statusOf(answer), c.status) << answer;
        EXPECT_NE(answer.find("\"errorCode\""), std::string::npos) << answer;
        EXPECT_TRUE(closed);
    }
    // And the server goes on serving.
    EXPECT_EQ(get("/healthz").status, 200);
}

TEST_P(TransportTest, RequestsSentTogetherAreAnsweredInOrder) {
    restartWith(2000, 60000, 1000);
    Socket s(server_->port());
    std::string body = R"({"TitleId":"WUMB","AndroidDeviceId":"piped","CreateAccount":true})";
    std::string login = "POST /Client/LoginWithAndroidDeviceID HTTP/1.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string last = login;
    last.insert(last.find("\r\n") + 2, "Connection: close\r\n");
    ASSERT_TRUE(s.send(login + healthRequest() + last));
    std::string answers = s.receive(5000, nullptr);
    size_t first = answers.find("HTTP/1.1 200");
    size_t health = answers.find("ok\n");
    size_t third = answers.rfind("HTTP/1.1 200");
    ASSERT_NE(first, std::string::npos) << answers;
    EXPECT_NE(health, std::string::npos) << answers;
    EXPECT_LT(first, health);
    EXPECT_LT(health, third);
    EXPECT_NE(answers.find("\"NewlyCreated\":false"), std::string::npos) << answers;
}

TEST_P(TransportTest, ConnectionsAreCappedPerAddress) {
    restartWith(2000, 60000, 4);
    std::vector<std::unique_ptr<Socket>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<Socket>(server_->port()));
        ASSERT_TRUE(open.back()->send(healthRequest()));
        EXPECT_EQ(Socket::statusOf(open.back()->receive(5000, nullptr, 1)), 200) << i;
    }
    {
        Socket over(server_->port());
        bool closed = false;
        std::string answer = over.receive(5000, &closed);
        EXPECT_EQ(Socket::statusOf(answer), 503) << answer;
        EXPECT_TRUE(closed);
    }
    open.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server sees the close
    Socket again(server_->port());
    ASSERT_TRUE(again.send(healthRequest()));
    EXPECT_EQ(Socket::statusOf(again.receive(5000, nullptr, 1)), 200);
}

TEST_P(TransportTest, OperationsEndpointsAnswer) {
    device("metered");
    post("GetUserData", nlohmann::json::object(), "no-such-ticket");
    httplib::Client client("127.0.0.1", server_->port());
    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    for (const char* expected :
         {"wumbleton_requests_total{call=\"LoginWithAndroidDeviceID\",code=\"200\"} 1",
          "wumbleton_requests_total{call=\"GetUserData\",code=\"401\"} 1", "wumbleton_request_duration_seconds_bucket{le=\"+Inf\"}",
          "wumbleton_open_connections ", "wumbleton_store_connections_in_use ", "wumbleton_rate_limited_passwords_total 0"}) {
        EXPECT_NE(metrics->body.find(expected), std::string::npos) << expected << "\n" << metrics->body;
    }
    EXPECT_TRUE(health->has_header("X-Request-Id"));
    // One line of JSON a request, with its id.
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    auto line = nlohmann::json::parse(lines.front(), nullptr, false);
    ASSERT_TRUE(line.is_object()) << lines.front();
    EXPECT_EQ(line["route"], "LoginWithAndroidDeviceID");
    EXPECT_EQ(line["status"], 200);
    EXPECT_TRUE(line["request"].is_string());
}

TEST_P(TransportTest, StoppingAnswersWhatIsUnderWayAndTakesNothingNew) {
    // A sign-in whose password check takes a while at the real cost is under way when the server stops.
    server_.reset();
    config_.passwordCost = wbserver::PasswordCost::interactive;
    server_ = startAnother();
    ASSERT_TRUE(server_);
    auto player = device("draining");
    ASSERT_EQ(post("AddUsernamePassword", {{"Username", "drainer"}, {"Email", "drain@here.com"}, {"Password", "DrainSecret"}},
                   player.ticket)
                  .status,
              200);
    Socket idle(server_->port());
    ASSERT_TRUE(idle.send(healthRequest()));
    ASSERT_EQ(Socket::statusOf(idle.receive(5000, nullptr, 1)), 200);

    Reply signedIn;
    std::thread signIn([&] {
        signedIn = post("LoginWithEmailAddress", {{"TitleId", "WUMB"}, {"Email", "drain@here.com"}, {"Password", "DrainSecret"}});
    });
    // Wait (a bounded while) until the metrics show it with a worker, beside the metrics request itself.
    bool underWay = false;
    for (int i = 0; i < 2000 && !underWay; ++i) {
        httplib::Client client("127.0.0.1", server_->port());
        auto metrics = client.Get("/metrics");
        underWay = metrics && metrics->body.find("wumbleton_requests_in_progress 2\n") != std::string::npos;
    }
    server_->stop(10000);
    signIn.join();
    EXPECT_TRUE(underWay) << "the sign-in was over before the stop";
    EXPECT_EQ(signedIn.status, 200) << signedIn.body.dump();
    bool closed = false;
    idle.receive(2000, &closed);
    EXPECT_TRUE(closed) << "an idle connection is closed at once";
    EXPECT_FALSE(Socket(server_->port()).connected()) << "nothing new is taken";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, TransportTest, ::testing::Values("sqlite"));

}  // namespace
