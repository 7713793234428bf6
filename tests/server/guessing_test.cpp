// Limits on guessing: wrong passwords make an account (and an address) wait longer and longer, sign-ins
// and new accounts are counted per address, and password checks run only a few at a time.
#include <latch>
#include <thread>

#include "server/passwords.h"
#include "server_support.h"

namespace {

using wbtest::Player;
using wbtest::Reply;
using wbtest::ServerTest;

constexpr int tooMany = 1199;

class GuessingTest : public ServerTest {
protected:
    // Restarts the server with these rules; connections from 127.0.0.1 may name other clients through
    // X-Forwarded-For, as a balancer's would.
    void restart(const wbserver::GuessingRules& rules) {
        server_.reset();
        config_.guessing = rules;
        config_.trustedProxies = {"127.0.0.1"};
        server_ = startAnother();
        ASSERT_TRUE(server_);
    }

    Reply from(const std::string& address, const std::string& call, const nlohmann::json& body) {
        return raw(call, body.dump(), "application/json", {{"X-Forwarded-For", address}});
    }

    // A player with an e-mail sign-in.
    void withPassword(const std::string& name, const std::string& email, const std::string& password) {
        auto player = device(name + "-phone");
        ASSERT_EQ(post("AddUsernamePassword", {{"Username", name}, {"Email", email}, {"Password", password}},
                       player.ticket)
                      .status,
                  200);
    }

    Reply signIn(const std::string& address, const std::string& email, const std::string& password) {
        return from(address, "LoginWithEmailAddress", {{"TitleId", "WUMB"}, {"Email", email}, {"Password", password}});
    }
};

TEST_P(GuessingTest, WrongPasswordsMakeTheAccountWaitLongerEachTime) {
    wbserver::GuessingRules rules;  // five free failures per account, then 1 s, 2 s, 4 s ...
    restart(rules);
    withPassword("target", "target@here.com", "RightSecret");
    withPassword("bystander", "bystander@here.com", "OtherSecret");
    const char* guesser = "198.51.100.7";

    struct Step {
        const char* what;
        int advanceMs;
        const char* email;
        const char* password;
        int status;
        int errorCode;
    };
    const Step steps[] = {
        {"wrong 1", 0, "target@here.com", "guess-1", 400, 1142},
        {"wrong 2", 0, "target@here.com", "guess-2", 400, 1142},
        {"wrong 3", 0, "target@here.com", "guess-3", 400, 1142},
        {"wrong 4", 0, "target@here.com", "guess-4", 400, 1142},
        {"wrong 5 starts a 1 s wait", 0, "target@here.com", "guess-5", 400, 1142},
        {"the right one during the wait", 0, "target@here.com", "RightSecret", 429, tooMany},
        {"another case of the same e-mail", 0, "TARGET@here.com", "RightSecret", 429, tooMany},
        {"another account is unaffected", 0, "bystander@here.com", "OtherSecret", 200, 0},
        {"still waiting", 900, "target@here.com", "RightSecret", 429, tooMany},
        {"wrong 6 after the wait: 2 s", 100, "target@here.com", "guess-6", 400, 1142},
        {"the right one a second later", 1000, "target@here.com", "RightSecret", 429, tooMany},
        {"the right one after 2 s", 1000, "target@here.com", "RightSecret", 200, 0},
        {"a success starts the count again", 0, "target@here.com", "guess-7", 400, 1142},
        {"so the next try is checked", 0, "target@here.com", "RightSecret", 200, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        now_ += step.advanceMs;
        Reply reply = signIn(guesser, step.email, step.password);
        EXPECT_EQ(reply.status, step.status) << reply.body.dump();
        if (step.errorCode) {
            EXPECT_EQ(reply.errorCode(), step.errorCode) << reply.body.dump();
        }
        if (step.status == 429) {
            EXPECT_EQ(reply.body.value("error", ""), "APIClientRequestRateLimitExceeded");
        }
    }
}

TEST_P(GuessingTest, OneAddressGuessingManyAccountsWaitsWhileOthersSignIn) {
    wbserver::GuessingRules rules;
    rules.freeFailuresPerAddress = 8;
    restart(rules);
    withPassword("alice", "alice@here.com", "AliceSecret");
    const char* guesser = "203.0.113.9";
    // Two wrong passwords for each of four accounts: none reaches the account's limit, the address does.
    for (int i = 0; i < 8; ++i) {
        std::string email = "user" + std::to_string(i % 4) + "@here.com";
        EXPECT_NE(signIn(guesser, email, "guess-" + std::to_string(i)).status, 429) << i;
    }
    EXPECT_EQ(signIn(guesser, "alice@here.com", "AliceSecret").errorCode(), tooMany);
    EXPECT_EQ(signIn("192.0.2.1", "alice@here.com", "AliceSecret").status, 200);
    now_ += rules.firstWaitMs;
    EXPECT_EQ(signIn(guesser, "alice@here.com", "AliceSecret").status, 200);
}

TEST_P(GuessingTest, SignInsAndNewAccountsAreCountedPerAddress) {
    wbserver::GuessingRules rules;
    rules.signInsPerMinute = 60;  // one a second
    rules.signInBurst = 4;
    rules.accountsPerHour = 3600;
    rules.accountBurst = 2;
    restart(rules);
    auto login = [&](const std::string& address, const std::string& deviceId) {
        return from(address, "LoginWithAndroidDeviceID",
                    {{"TitleId", "WUMB"}, {"AndroidDeviceId", deviceId}, {"CreateAccount", true}});
    };
    struct Step {
        const char* what;
        int advanceMs;
        const char* address;
        const char* deviceId;
        int status;
    };
    const Step steps[] = {
        {"first new account", 0, "198.51.100.1", "phone-1", 200},
        {"second new account", 0, "198.51.100.1", "phone-2", 200},
        {"third new account: over the burst", 0, "198.51.100.1", "phone-3", 429},
        {"an existing account still signs in", 0, "198.51.100.1", "phone-1", 200},
        {"fifth sign-in: over the burst", 0, "198.51.100.1", "phone-1", 429},
        {"another address is unaffected", 0, "198.51.100.2", "phone-9", 200},
        {"the same /64 of IPv6 counts as one", 0, "2001:db8:1:1::1", "phone-10", 200},
        {"", 0, "2001:db8:1:1::2", "phone-11", 200},
        {"a third from the /64", 0, "2001:db8:1:1:ffff::3", "phone-12", 429},
        {"a second later one more sign-in", 1000, "198.51.100.1", "phone-3", 200},
        {"and no more", 0, "198.51.100.1", "phone-4", 429},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.what) + " " + step.deviceId);
        now_ += step.advanceMs;
        Reply reply = login(step.address, step.deviceId);
        EXPECT_EQ(reply.status, step.status) << reply.body.dump();
        if (step.status == 429) {
            EXPECT_EQ(reply.errorCode(), tooMany);
        }
    }
}

TEST_P(GuessingTest, AForwardedAddressCountsOnlyFromATrustedBalancer) {
    wbserver::GuessingRules rules;
    rules.signInsPerMinute = 1;
    rules.signInBurst = 1;
    server_.reset();
    config_.guessing = rules;
    config_.trustedProxies = {"192.0.2.200"};  // not where the test connects from
    server_ = startAnother();
    ASSERT_TRUE(server_);
    EXPECT_EQ(from("198.51.100.1", "LoginWithAndroidDeviceID",
                   {{"TitleId", "WUMB"}, {"AndroidDeviceId", "p1"}, {"CreateAccount", true}})
                  .status,
              200);
    // A made-up X-Forwarded-For from an untrusted peer does not get a fresh allowance.
    EXPECT_EQ(from("198.51.100.2", "LoginWithAndroidDeviceID",
                   {{"TitleId", "WUMB"}, {"AndroidDeviceId", "p2"}, {"CreateAccount", true}})
                  .status,
              429);
}

TEST_P(GuessingTest, PasswordChecksRunAFewAtATime) {
    restart(wbserver::GuessingRules{});
    withPassword("crowd", "crowd@here.com", "CrowdSecret");
    std::vector<std::thread> guessers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 16; ++i) {
        guessers.emplace_back([&, i] {
            // Each from its own address and for the right password, so no limit but the gate applies.
            Reply reply = signIn("198.51.100." + std::to_string(i + 1), "crowd@here.com", "CrowdSecret");
            if (reply.status == 200 || reply.errorCode() == tooMany) ++answered;
        });
    }
    for (auto& guesser : guessers) guesser.join();
    EXPECT_EQ(answered.load(), 16);
    EXPECT_GE(wbserver::passwordChecksPeak(), 1);
    EXPECT_LE(wbserver::passwordChecksPeak(), config_.passwordChecksAtOnce);
}

// Guessers arriving together: only as many passwords are checked as the free allowance, however many
// threads had passed the wait check before the first wrong one was counted. The rest are refused at
// once, and every place taken is given back, so the right password is taken again after the wait.
TEST_P(GuessingTest, GuessersArrivingTogetherGetOnlyTheFreeChecks) {
    struct Case {
        const char* what;
        int accounts;        // the guessers spread over this many accounts ...
        bool oneAddress;     // ... from one address, or each from its own
        int servers;         // 2: half of them on a second server on the same PostgreSQL
        int checksAtOnce;    // the process's gate on Argon2id checks
        int gateWaitMs;      // 0: a check finding the gate full is turned away unchecked
        int freeForAddress;
        int checks;          // passwords checked at most (exactly, when none is turned away by the gate)
    };
    const Case cases[] = {
        {"one account, each guesser from its own address", 1, false, 1, 2, 3000, 30, 5},
        {"one address on four accounts", 4, true, 1, 2, 3000, 8, 8},
        {"one account over two servers on one database", 1, false, 2, 2, 3000, 30, 5},
        {"checks turned away by the gate give their place back", 1, false, 1, 1, 0, 30, 5},
    };
    constexpr int guessers = 32;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.servers == 2 && GetParam() != std::string("postgres")) continue;
        wbserver::GuessingRules rules;
        rules.freeFailuresPerAddress = c.freeForAddress;
        config_.passwordChecksAtOnce = c.checksAtOnce;
        config_.passwordCheckWaitMs = c.gateWaitMs;
        restart(rules);
        std::unique_ptr<wbserver::Server> other = c.servers == 2 ? startAnother() : nullptr;
        const std::string tag = std::to_string(&c - cases);
        for (int a = 0; a < c.accounts; ++a) {
            withPassword("crowd" + tag + "x" + std::to_string(a), "crowd" + tag + "x" + std::to_string(a) + "@here.com",
                         "CrowdSecret");
        }
        auto email = [&](int a) { return "crowd" + tag + "x" + std::to_string(a) + "@here.com"; };
        auto addressOf = [&](int g) { return c.oneAddress ? std::string("203.0.113.50") : "198.51.100." + std::to_string(g + 1); };

        const long checksBefore = wbserver::passwordChecksMade();
        std::latch start(guessers);
        std::atomic<int> wrong{0}, refused{0}, otherwise{0};
        std::vector<std::thread> threads;
        for (int g = 0; g < guessers; ++g) {
            threads.emplace_back([&, g] {
                nlohmann::json body = {{"TitleId", "WUMB"}, {"Email", email(g % c.accounts)},
                                       {"Password", "guess-" + std::to_string(g)}};
                const int port = other && g % 2 ? other->port() : 0;
                start.arrive_and_wait();
                Reply reply = raw("LoginWithEmailAddress", body.dump(), "application/json",
                                  {{"X-Forwarded-For", addressOf(g)}}, port);
                if (reply.status == 400 && reply.errorCode() == 1142) ++wrong;
                else if (reply.status == 429 && reply.errorCode() == tooMany) ++refused;
                else ++otherwise;
            });
        }
        for (auto& t : threads) t.join();
        const long checks = wbserver::passwordChecksMade() - checksBefore;
        EXPECT_EQ(otherwise.load(), 0);
        EXPECT_EQ(wrong.load() + refused.load(), guessers);
        EXPECT_EQ(checks, wrong.load());  // every check was of a wrong password, and each one answered so
        if (c.gateWaitMs > 0) {
            EXPECT_EQ(checks, c.checks);
        } else {
            EXPECT_GE(checks, 1);
            EXPECT_LE(checks, c.checks);
        }
        // The places are all given back: with the allowance used up the right password waits for the
        // wait only; with some left it is taken at once.
        Reply right = signIn(addressOf(0), email(0), "CrowdSecret");
        if (checks >= c.checks) {
            EXPECT_EQ(right.errorCode(), tooMany) << right.body.dump();
            now_ += rules.firstWaitMs;
            right = signIn(addressOf(0), email(0), "CrowdSecret");
        }
        EXPECT_EQ(right.status, 200) << right.body.dump();
    }
}

// Server processes behind a balancer share one PostgreSQL: a guesser spreading its tries over them is
// counted once. (An SQLite store is served by one process, which keeps its counts in memory.)
TEST_P(GuessingTest, ServersOnOneDatabaseCountAGuesserOnce) {
    if (GetParam() != std::string("postgres")) GTEST_SKIP() << "one process serves an SQLite store";
    wbserver::GuessingRules rules;  // five free failures per account, then a 1 s wait
    rules.signInsPerMinute = 60;
    rules.signInBurst = 12;
    rules.accountsPerHour = 3600;
    rules.accountBurst = 3;
    restart(rules);
    auto other = startAnother();
    ASSERT_TRUE(other);
    withPassword("target", "target@here.com", "RightSecret");  // two new accounts' worth from 127.0.0.1
    withPassword("bystander", "bystander@here.com", "OtherSecret");
    const int ports[] = {server_->port(), other->port()};
    auto on = [&](int server, const std::string& address, const std::string& call, const nlohmann::json& body) {
        return raw(call, body.dump(), "application/json", {{"X-Forwarded-For", address}}, ports[server]);
    };
    struct Step {
        const char* what;
        int server;
        int advanceMs;
        const char* address;
        const char* call;  // a password (e-mail and password below) or a device sign-in making an account
        const char* id;
        int status;
        int errorCode;
    };
    const char* email = "LoginWithEmailAddress";
    const char* phone = "LoginWithAndroidDeviceID";
    const Step steps[] = {
        {"wrong 1 on the first", 0, 0, "198.51.100.7", email, "guess-1", 400, 1142},
        {"wrong 2 on the second", 1, 0, "198.51.100.7", email, "guess-2", 400, 1142},
        {"wrong 3 on the first", 0, 0, "198.51.100.7", email, "guess-3", 400, 1142},
        {"wrong 4 on the second", 1, 0, "198.51.100.7", email, "guess-4", 400, 1142},
        {"wrong 5 on the first starts the wait", 0, 0, "198.51.100.7", email, "guess-5", 400, 1142},
        {"the right one on the second waits too", 1, 0, "198.51.100.7", email, "RightSecret", 429, tooMany},
        {"from another address as well", 1, 0, "192.0.2.1", email, "RightSecret", 429, tooMany},
        {"the first refuses it as well", 0, 0, "198.51.100.7", email, "RightSecret", 429, tooMany},
        {"after the wait the second takes it", 1, 1000, "198.51.100.7", email, "RightSecret", 200, 0},
        {"new account on the first", 0, 0, "203.0.113.5", phone, "phone-1", 200, 0},
        {"new account on the second", 1, 0, "203.0.113.5", phone, "phone-2", 200, 0},
        {"new account on the first", 0, 0, "203.0.113.5", phone, "phone-3", 200, 0},
        {"a fourth, on the second, is over the allowance", 1, 0, "203.0.113.5", phone, "phone-4", 429, tooMany},
        {"and on the first", 0, 0, "203.0.113.5", phone, "phone-5", 429, tooMany},
        {"another address makes one", 1, 0, "203.0.113.6", phone, "phone-6", 200, 0},
        {"a second later one more", 1, 1000, "203.0.113.5", phone, "phone-4", 200, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        now_ += step.advanceMs;
        nlohmann::json body = std::string(step.call) == email
                                  ? nlohmann::json{{"TitleId", "WUMB"}, {"Email", "target@here.com"}, {"Password", step.id}}
                                  : nlohmann::json{{"TitleId", "WUMB"}, {"AndroidDeviceId", step.id}, {"CreateAccount", true}};
        Reply reply = on(step.server, step.address, step.call, body);
        EXPECT_EQ(reply.status, step.status) << reply.body.dump();
        if (step.errorCode) {
            EXPECT_EQ(reply.errorCode(), step.errorCode) << reply.body.dump();
        }
    }
    // Sign-ins of any kind from one address: twelve at once over both servers, then none.
    int accepted = 0;
    for (int i = 0; i < 14; ++i) {
        auto reply = on(i % 2, "198.51.100.99", phone, {{"TitleId", "WUMB"}, {"AndroidDeviceId", "phone-1"}});
        accepted += reply.status == 200 ? 1 : 0;
        if (reply.status != 200) {
            EXPECT_EQ(reply.errorCode(), tooMany) << reply.body.dump();
        }
    }
    EXPECT_EQ(accepted, 12);
}

WB_ON_EVERY_STORE(GuessingTest);

}  // namespace
