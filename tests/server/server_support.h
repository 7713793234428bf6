// A real server on a loopback port over SQLite or PostgreSQL, and a small client speaking its wire format.
// Every test of this folder runs once on each store. Time is the server's clock, moved by hand.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/server.h"

namespace wbtest {

struct Reply {
    int status = 0;
    nlohmann::json body;  // null when the answer was not JSON

    int errorCode() const { return body.value("errorCode", 0); }
    const nlohmann::json& data() const { return body.at("data"); }
};

// The status and JSON body of an answer (status 0 when none came).
Reply replyOf(const httplib::Result& result);

struct Player {
    std::string id;
    std::string ticket;
};

// The libpq address of the test cluster (started by the ctest fixture, or by the first test that needs it),
// or empty with the reason why PostgreSQL cannot run here.
std::string postgresAddress(std::string* reason);

class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A second server on the same store, as another process would be.
    std::unique_ptr<wbserver::Server> startAnother();

    Reply post(const std::string& call, const nlohmann::json& body, const std::string& ticket = "");
    Reply raw(const std::string& call, const std::string& body, const std::string& contentType,
              const std::map<std::string, std::string>& headers = {}, int port = 0);
    Reply get(const std::string& path);
    Player device(const std::string& deviceId);
    // A development account and a token of `provider` for it.
    std::string devToken(const std::string& name, const std::string& provider = "facebook");
    void addDevAccount(const std::string& name);
    void advanceSeconds(int64_t seconds) { now_ += seconds * 1000; }
    std::vector<std::string> logLines();

    wbserver::ServerConfig config_;
    std::unique_ptr<wbserver::Server> server_;
    std::string folder_;
    std::atomic<int64_t> now_{1'800'000'000'000};
    std::mutex logMutex_;
    std::vector<std::string> log_;  // what the server logged
};

}  // namespace wbtest

#define WB_ON_EVERY_STORE(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Stores, Suite, ::testing::Values("sqlite", "postgres"), \
                             [](const ::testing::TestParamInfo<std::string>& store) { return store.param; })
