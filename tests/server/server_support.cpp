#include "server_support.h"

#include <httplib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "server/database.h"
#include "server/passwords.h"

namespace wbtest {

namespace {

const std::string statusFile = std::string(WB_TEST_BINARY_DIR) + "/postgres.status";
const std::string clusterScript = std::string(WB_CONTENT_DIR) + "/../tools/postgres_cluster.sh";

std::string readStatus(std::string* reason) {
    std::ifstream in(statusFile);
    std::string line, url;
    while (std::getline(in, line)) {
        if (line.starts_with("url ")) url = line.substr(4);
        if (line.starts_with("unavailable ") && reason) *reason = line.substr(12);
    }
    return url;
}

// Stops a cluster this program started itself when it ends.
struct OwnCluster {
    bool started = false;
    ~OwnCluster() {
        if (started) std::system(("'" + clusterScript + "' stop '" + statusFile + "'").c_str());
    }
};
OwnCluster ownCluster;

}  // namespace

std::string postgresAddress(std::string* reason) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (!std::filesystem::exists(statusFile)) {
        ownCluster.started = true;
        std::system(("'" + clusterScript + "' start '" + statusFile + "'").c_str());
    }
    std::string why = "the cluster's status file " + statusFile + " names no address";
    std::string url = readStatus(&why);
    if (url.empty() && reason) *reason = why;
    return url;
}

Reply replyOf(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    if (reply.body.is_discarded()) reply.body = nullptr;
    return reply;
}

void ServerTest::SetUp() {
    wbserver::initialiseSecrets();
    config_.passwordCost = wbserver::PasswordCost::minimum;
    config_.clock = [this] { return now_.load(); };
    config_.threads = 8;
    config_.log = [this](const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_.push_back(line);
    };
    config_.databaseConnections = 4;
    // Tests make many players from one address; the guessing tests set their own limits.
    config_.guessing.signInsPerMinute = 0;
    config_.guessing.accountsPerHour = 0;
    if (GetParam() == "sqlite") {
        char pattern[] = "/tmp/wbserver-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        config_.database = folder_ + "/server.sqlite";
    } else {
        std::string reason;
        std::string base = postgresAddress(&reason);
        if (base.empty()) {
            if (std::getenv("WB_SKIP_POSTGRES"))
                GTEST_SKIP() << "PostgreSQL tests skipped by WB_SKIP_POSTGRES: " << reason;
            FAIL() << "PostgreSQL tests cannot run: " << reason
                   << " (set WB_SKIP_POSTGRES=1 to skip them knowingly)";
        }
        // Each test gets a schema of its own in the shared cluster.
        std::string schema = "t_" + wbserver::randomHex(8);
        std::string error;
        auto admin = wbserver::openPostgres(base, 1, &error);
        ASSERT_TRUE(admin) << error;
        admin->transaction([&](wbserver::Sql& sql) { sql.execute("CREATE SCHEMA " + schema); });
        config_.database = base + "&options=-csearch_path%3D" + schema;
    }
    std::string error;
    server_ = wbserver::Server::start(config_, &error);
    ASSERT_TRUE(server_) << error;
}

void ServerTest::TearDown() {
    server_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

std::vector<std::string> ServerTest::logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
}

std::unique_ptr<wbserver::Server> ServerTest::startAnother() {
    std::string error;
    auto other = wbserver::Server::start(config_, &error);
    EXPECT_TRUE(other) << error;
    return other;
}

Reply ServerTest::raw(const std::string& call, const std::string& body, const std::string& contentType,
                      const std::map<std::string, std::string>& headers, int port) {
    httplib::Client client("127.0.0.1", port ? port : server_->port());
    client.set_read_timeout(30, 0);
    httplib::Headers sent;
    for (const auto& [name, value] : headers) sent.emplace(name, value);
    return replyOf(client.Post(("/Client/" + call).c_str(), sent, body, contentType.c_str()));
}

Reply ServerTest::post(const std::string& call, const nlohmann::json& body, const std::string& ticket) {
    std::map<std::string, std::string> headers;
    if (!ticket.empty()) headers["X-Authorization"] = ticket;
    return raw(call, body.dump(), "application/json", headers);
}

Reply ServerTest::get(const std::string& path) {
    httplib::Client client("127.0.0.1", server_->port());
    return replyOf(client.Get(path.c_str()));
}

Player ServerTest::device(const std::string& deviceId) {
    auto reply = post("LoginWithAndroidDeviceID",
                      {{"TitleId", "WUMB"}, {"AndroidDeviceId", deviceId}, {"CreateAccount", true}});
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    if (reply.status != 200) return {};
    return {reply.data()["PlayFabId"], reply.data()["SessionTicket"]};
}

void ServerTest::addDevAccount(const std::string& name) {
    std::string error;
    ASSERT_TRUE(server_->addDevAccount({name, name + "-secret", "", {}}, &error)) << error;
}

std::string ServerTest::devToken(const std::string& name, const std::string& provider) {
    wbserver::DevToken token;
    std::string error;
    EXPECT_TRUE(server_->issueDevToken(provider, name, name + "-secret", &token, &error)) << error;
    return token.accessToken;
}

}  // namespace wbtest
