#pragma once
// TelemetryClient: the game's side of the server's telemetry services, over the online layer's HTTP
// client. Each answer is handled on the main thread; a refused, slow, malformed or oversized answer is
// logged in one line and dropped, and the game goes on with what it had (the built-in remote values, no
// message, analytics batches dropped).
//
//   fetchRemoteConfig()  stages the served values in RemoteSettings; they apply at the next activation
//                        (every return to the map)
//   fetchMessages()      hands each message the server holds for this installation to `onMessage` once
//   sendBatch()          the sender of BatchingAnalytics
//
// `instanceId` is the desktop's random device id: it names this installation, nothing more.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace wb::online {
class HttpClient;
}

namespace wb {

class TelemetryClient {
public:
    TelemetryClient(online::HttpClient& http, std::string instanceId, std::string project = "wumbleton");

    void fetchRemoteConfig();
    void fetchMessages(std::function<void(const std::string& text)> onMessage);
    bool sendBatch(const nlohmann::json& batch);

    // Answers handled so far that were dropped (tests and the developer panel).
    int droppedAnswers() const { return dropped_; }

private:
    nlohmann::json withInstance(nlohmann::json body) const;
    void post(const std::string& path, const nlohmann::json& body,
              std::function<void(const nlohmann::json&)> onJson);

    online::HttpClient* http_;
    std::string instanceId_;
    std::string project_;
    int dropped_ = 0;
};

}  // namespace wb
