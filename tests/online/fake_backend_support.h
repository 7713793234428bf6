#pragma once
// A fake backend for the sign-in and cloud progress tests: answers /Client/<Method> from a table the test
// fills (a success's data, or an error code) and records every call in order. A headless engine with a
// settings store in a temporary folder, and the online layer installed against the fake.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "fake_server_support.h"
#include "game/online/network_manager.h"
#include "game/online/online_setup.h"
#include "game/online/playfab_auth_service.h"
#include "game/progress/init_script.h"
#include "game/shared/game_event.h"
#include "support/temp_dir.h"

namespace wbtest {

struct RecordedCall {
    std::string method;
    nlohmann::json body;
    std::string ticket;
};

class FakeBackend {
public:
    FakeBackend() {
        http_.server.Post(R"(/Client/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            const std::string method = req.matches[1];
            calls_.push_back({method, nlohmann::json::parse(req.body, nullptr, false),
                              req.get_header_value("X-Authorization")});
            if (auto e = errors_.find(method); e != errors_.end()) {
                res.status = 400;
                res.set_content(nlohmann::json{{"code", 400},
                                               {"status", "BadRequest"},
                                               {"error", "Refused"},
                                               {"errorCode", e->second},
                                               {"errorMessage", "refused by the test"}}
                                    .dump(),
                                "application/json");
                return;
            }
            nlohmann::json data = nlohmann::json::object();
            const nlohmann::json& body = calls_.back().body;
            if (auto a = answers_.find(method); a != answers_.end()) {
                data = a->second;
            } else if (method == "GetPlayerStatistics") {
                nlohmann::json list = nlohmann::json::array();
                for (const auto& n : body.value("StatisticNames", nlohmann::json::array())) {
                    auto it = statistics_.find(n.get<std::string>());
                    if (it != statistics_.end()) list.push_back({{"StatisticName", it->first}, {"Value", it->second}});
                }
                data = {{"Statistics", list}};
            } else if (method == "AddUserVirtualCurrency" || method == "SubtractUserVirtualCurrency") {
                int amount = body.value("Amount", 0);
                balance_ += method == "AddUserVirtualCurrency" ? amount : -amount;
                data = {{"VirtualCurrency", "GC"}, {"BalanceChange", amount}, {"Balance", balance_}};
            }
            res.set_content(nlohmann::json{{"code", 200}, {"status", "OK"}, {"data", data}}.dump(),
                            "application/json");
        });
        http_.start();
    }
    std::string url() const { return http_.url(); }

    void answer(const std::string& method, nlohmann::json data) {
        std::lock_guard lock(mutex_);
        answers_[method] = std::move(data);
        errors_.erase(method);
    }
    // The player's statistics GetPlayerStatistics answers from (when no fixed answer is set).
    void setStatistic(const std::string& name, int value) {
        std::lock_guard lock(mutex_);
        statistics_[name] = value;
    }
    // The "GC" balance the currency calls change and answer.
    void setBalance(int balance) {
        std::lock_guard lock(mutex_);
        balance_ = balance;
    }
    int balance() {
        std::lock_guard lock(mutex_);
        return balance_;
    }
    void fail(const std::string& method, int errorCode) {
        std::lock_guard lock(mutex_);
        errors_[method] = errorCode;
    }
    std::vector<RecordedCall> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<RecordedCall> callsOf(const std::string& method) {
        std::vector<RecordedCall> out;
        for (auto& c : calls()) {
            if (c.method == method) out.push_back(c);
        }
        return out;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // A login answer for `id`.
    static nlohmann::json login(const std::string& id, const std::string& avatar = "") {
        nlohmann::json profile = {{"PlayerId", id}};
        if (!avatar.empty()) profile["AvatarUrl"] = avatar;
        return {{"PlayFabId", id},
                {"SessionTicket", "ticket-of-" + id},
                {"NewlyCreated", false},
                {"InfoResultPayload", {{"PlayerProfile", profile}}}};
    }

private:
    FakeHttp http_;
    std::mutex mutex_;
    std::map<std::string, nlohmann::json> answers_;
    std::map<std::string, int> errors_;
    std::map<std::string, int> statistics_;
    int balance_ = 0;
    std::vector<RecordedCall> calls_;
};

// An engine with a store, the online layer installed against `backend` but without its kept objects
// running a start-up (tests call the services themselves).
class OnlineUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        wb::online::NetworkManager::resetStatics();
        wb::online::PlayFabAuthService::resetInstance();
        wb::InitScript::resetClassState();
        wb::GameEvent::resetStatics();
        store_ = wb::SettingsStore::open(dir_.path());
        engine_ = std::make_unique<wb::Engine>();
        engine_->setSettings(store_.get());
        http_ = &engine_->addModule<wb::online::HttpClient>(backend_.url());
        client_ = std::make_unique<wb::online::PlayFabClient>(*http_, "WUMB");
        service().client = client_.get();
        service().platform.deviceId = [] { return std::string("device-1"); };
    }
    void TearDown() override {
        wb::online::NetworkManager::resetStatics();
        wb::online::PlayFabAuthService::resetInstance();
        wb::InitScript::resetClassState();
        wb::InitScript::services = {};
        engine_.reset();
        store_.reset();
    }
    static wb::online::PlayFabAuthService& service() { return wb::online::PlayFabAuthService::Instance(); }
    // Hands out every answer, also those of requests their answers send, until nothing is on its way.
    void settle() {
        for (int i = 0; i < 20 && http_->pending() > 0; ++i) {
            http_->settle();
            http_->deliver();
        }
    }
    // A signed-in hub with its fronts, as after a login.
    wb::online::NetworkManager& signedInHub() {
        auto& hub = wb::online::NetworkManager::build(*engine_);
        engine_->frame(1.f / 60.f);  // the fronts are made on the hub's first frame
        wb::online::PlayFabAuthService::SessionTicket = "ticket";
        hub.isLoggedIn = true;
        return hub;
    }

    TempDir dir_;
    FakeBackend backend_;
    std::unique_ptr<wb::SettingsStore> store_;
    std::unique_ptr<wb::Engine> engine_;
    wb::online::HttpClient* http_ = nullptr;
    std::unique_ptr<wb::online::PlayFabClient> client_;
};

}  // namespace wbtest
