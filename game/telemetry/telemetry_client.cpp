#include "game/telemetry/telemetry_client.h"

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "game/online/http_client.h"
#include "game/telemetry/remote_config_entries.h"
#include "game/shared/remote_settings.h"

namespace wb {

TelemetryClient::TelemetryClient(online::HttpClient& http, std::string instanceId, std::string project)
    : http_(&http), instanceId_(std::move(instanceId)), project_(std::move(project)) {}

// Works on its own copy, so the caller's batch stays unchanged. The body must be an object or
// null, because a string key cannot be set on other JSON values.
nlohmann::json TelemetryClient::withInstance(nlohmann::json body) const {
    body["app_instance_id"] = instanceId_;
    return body;
}

void TelemetryClient::post(const std::string& path, const nlohmann::json& body,
                           std::function<void(const nlohmann::json&)> onJson) {
    online::HttpRequest request;
    request.path = path;
    request.body = body.dump();
    // The callback keeps a bare `this`, so the client must still exist when the answer arrives.
    http_->send(std::move(request), [this, path,
                                     onJson = std::move(onJson)](const online::HttpAnswer& answer) {
        if (answer.outcome != online::HttpAnswer::Outcome::answered) {
            logWarning(str("Telemetry: ", path, " ", online::outcomeName(answer.outcome), "; dropped"));
            ++dropped_;
            return;
        }
        if (answer.status != 200) {
            logWarning(str("Telemetry: ", path, " answered ", answer.status, "; dropped"));
            ++dropped_;
            return;
        }
        // With exceptions switched off, malformed text comes back as a discarded value instead of
        // throwing.
        nlohmann::json json = nlohmann::json::parse(answer.body, nullptr, false);
        if (json.is_discarded() || !json.is_object()) {
            logWarning(str("Telemetry: ", path, " answered something that is not a JSON object; dropped"));
            ++dropped_;
            return;
        }
        // sendBatch() passes an empty handler, and calling that would throw.
        if (onJson) onJson(json);
    });
}

void TelemetryClient::fetchRemoteConfig() {
    post("/v1/projects/" + project_ + "/namespaces/firebase:fetch", withInstance(nlohmann::json::object()),
         [this](const nlohmann::json& answer) {
             auto values = readRemoteEntries(answer);
             if (!values) {
                 logWarning("Telemetry: the remote configuration has no entries map; dropped");
                 ++dropped_;
                 return;
             }
             RemoteSettings::Instance().stageFetched(std::move(*values));
         });
}

void TelemetryClient::fetchMessages(std::function<void(const std::string& text)> onMessage) {
    post("/messaging/pending", withInstance(nlohmann::json::object()),
         [this, onMessage = std::move(onMessage)](const nlohmann::json& answer) {
             auto list = answer.find("messages");
             if (list == answer.end() || !list->is_array()) {
                 ++dropped_;
                 return;
             }
             for (const auto& m : *list) {
                 auto text = m.find("text");
                 // One bad entry is skipped without dropping the rest; find() on an entry that is
                 // not an object simply gives end().
                 if (!m.is_object() || text == m.end() || !text->is_string()) continue;
                 // A message is a line of the news, not a page: long texts are cut between characters.
                 std::string line = text->get<std::string>();
                 if (line.size() > 400) {
                     // The limit is 400 bytes, not characters. line[cut] is the first byte to go;
                     // while it is a UTF-8 continuation byte the cut moves back. A three-byte
                     // character at bytes 399 to 401 moves the cut to 399, so it is left out
                     // whole.
                     std::size_t cut = 400;
                     while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                     line.resize(cut);
                 }
                 if (onMessage) onMessage(line);
             }
         });
}

bool TelemetryClient::sendBatch(const nlohmann::json& batch) {
    nlohmann::json body = withInstance(batch);
    post("/analytics/batch", body, {});
    return true;  // sent on the worker; a failure is logged there and the batch is gone either way
}

}  // namespace wb
