// The game's telemetry services on the server, standing in for the analytics, remote-configuration and
// messaging services: analytics events arrive in batches and are kept; remote values are served as the
// configuration service's fetch answer (every value as text); messages the server holds are handed out
// once to each game installation.
//
//   POST /analytics/batch   {"app_instance_id": "...", "events": [{"name","time","params"}], "properties":
//   {}} POST /v1/projects/<project>/namespaces/firebase:fetch   {"app_instance_id": "..."}
//                           -> {"entries": {"key": "value"}, "state": "UPDATE" | "NO_TEMPLATE"}
//   POST /messaging/pending {"app_instance_id": "..."} -> {"messages": [{"id": 1, "text": "..."}]}
//
// The installation id is the game's random device id: it names an installation, not a person, and grants
// nothing. Every request is checked (content type, size, field types and lengths) like the Client API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/database.h"
#include "server/server.h"

namespace wbserver::http {
class Router;
struct Request;
struct Response;
}  // namespace wbserver::http

namespace wbserver {

class Telemetry {
public:
    Telemetry(Database& db, const ServerConfig& config) : db_(db), config_(config) {}

    static void createSchema(Database& db);
    void installRoutes(http::Router& http);

    // Server commands.
    void setRemoteValue(const std::string& key, const std::string& value);
    bool removeRemoteValue(const std::string& key);
    std::vector<std::pair<std::string, std::string>> remoteValues();
    int64_t addMessage(const std::string& text);
    struct DayCount {
        std::string day;  // YYYY-MM-DD, UTC
        std::string name;
        int64_t count = 0;
    };
    std::vector<DayCount> eventsPerDay();
    // The parameters (JSON text) of the kept events of one name, oldest first.
    std::vector<std::string> parametersOf(const std::string& name);

    // Limits of one batch.
    static constexpr size_t kMaxEventsPerBatch = 200;
    static constexpr size_t kMaxNameLength = 40;
    static constexpr size_t kMaxParameters = 25;
    static constexpr size_t kMaxTextValue = 100;

private:
    Database& db_;
    const ServerConfig& config_;
};

// The commands on a database without serving it (the command line's remote-set, message-add, events).
bool withTelemetry(const ServerConfig& config, std::string* error,
                   const std::function<void(Telemetry&)>& work);

}  // namespace wbserver
