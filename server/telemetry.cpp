#include "server/telemetry.h"

#include "server/http_transport.h"

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "server/api_error.h"
#include "server/dev_identity.h"

namespace wbserver {

namespace {

// Run in array order: the index needs its table, and messages_delivered refers to messages. IF NOT
// EXISTS makes a second run harmless, but it also leaves an existing table as it is, so a column
// added here does not reach databases that already have the table.
const char* const schema[] = {
    "CREATE TABLE IF NOT EXISTS analytics_events ("
    " instance TEXT NOT NULL, name TEXT NOT NULL, day TEXT NOT NULL, time BIGINT NOT NULL,"
    " params TEXT NOT NULL, received BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS analytics_by_day ON analytics_events (day, name)",
    "CREATE TABLE IF NOT EXISTS analytics_properties ("
    " instance TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY (instance, key))",
    "CREATE TABLE IF NOT EXISTS remote_values (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS messages (id BIGINT PRIMARY KEY, text TEXT NOT NULL, created BIGINT NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS messages_delivered ("
    " message_id BIGINT NOT NULL REFERENCES messages(id), instance TEXT NOT NULL,"
    " PRIMARY KEY (message_id, instance))",
};

// Turns seconds since 1970 into a UTC date, so that grouping by day does not depend on the
// server's time zone: 86400 gives 1970-01-02. The zero padding makes text order equal date order
// for four-digit years, which the ORDER BY day in eventsPerDay relies on.
std::string utcDay(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// An event or parameter name: 1 to 40 letters, digits or underscores, starting with a letter.
bool goodName(const std::string& name) {
    if (name.empty() || name.size() > Telemetry::kMaxNameLength) return false;
    // The casts matter: a byte of UTF-8 text can be a negative char, and passing that to the
    // cctype functions is undefined.
    if (!std::isalpha(static_cast<unsigned char>(name.front()))) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// Returns a copy of the installation id or throws, so that a handler which gets past this call
// holds 1 to 64 plain characters. The handlers call it before their first query.
std::string instanceOf(const nlohmann::json& body) {
    auto it = body.find("app_instance_id");
    if (it == body.end() || !it->is_string()) throw invalidField("app_instance_id", "must be a string");
    const std::string& id = it->get_ref<const std::string&>();
    if (id.empty() || id.size() > 64) throw invalidField("app_instance_id", "must be 1 to 64 characters");
    for (char c : id) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') {
            throw invalidField("app_instance_id", "may hold letters, digits, '-' and '_' only");
        }
    }
    return id;
}

}  // namespace

void Telemetry::createSchema(Database& db) {
    db.transaction([&](Sql& sql) {
        // Held until the transaction ends, so servers starting together on PostgreSQL create the
        // schema one after another; concurrent CREATE TABLE IF NOT EXISTS statements can otherwise
        // collide. The number differs from the one in addMessage, so the two do not block each
        // other.
        if (db.dialect() == Dialect::postgres) sql.query("SELECT pg_advisory_xact_lock(7142026)");
        for (const char* statement : schema) sql.execute(statement);
    });
}

void Telemetry::installRoutes(http::Router& http) {
    auto serve = [this](const char* what, auto&& handler) {
        return [this, what, handler](const http::Request& req, http::Response& res) {
            try {
                std::string type = req.get_header_value("Content-Type");
                type = type.substr(0, type.find(';'));
                while (!type.empty() && type.back() == ' ') type.pop_back();
                if (type != "application/json") {
                    throw badRequest(ErrorCode::InvalidContentType, "Content-Type must be application/json");
                }
                auto body = nlohmann::json::parse(req.body, nullptr, false);
                if (body.is_discarded() || !body.is_object()) {
                    throw badRequest(ErrorCode::InvalidRequest, "The body must be a JSON object");
                }
                res.status = 200;
                res.set_content(handler(body).dump(), "application/json");
            } catch (const ApiError& e) {
                res.status = e.httpStatus();
                res.set_content(errorEnvelope(e).dump(), "application/json");
            } catch (const DatabaseError& e) {
                if (config_.log) config_.log(std::string("storage error in ") + what + ": " + e.what());
                res.status = 503;
                res.set_content(
                    errorEnvelope(ApiError(503, ErrorCode::ServiceUnavailable, "The service is unavailable"))
                        .dump(),
                    "application/json");
            }
            if (config_.log) config_.log(std::string(what) + " " + std::to_string(res.status));
        };
    };

    http.Post(
        "/analytics/batch", serve("analytics", [this](const nlohmann::json& body) {
            const std::string instance = instanceOf(body);
            auto events = body.find("events");
            if (events == body.end() || !events->is_array()) throw invalidField("events", "must be an array");
            if (events->size() > kMaxEventsPerBatch) throw invalidField("events", "holds too many events");
            struct Row {
                std::string name, day, params;
                int64_t time;
            };
            std::vector<Row> rows;
            const int64_t received = serverNow(config_) / 1000;
            for (const auto& e : *events) {
                if (!e.is_object()) throw invalidField("events", "must hold objects");
                auto name = e.find("name");
                if (name == e.end() || !name->is_string() || !goodName(name->get<std::string>())) {
                    throw invalidField("events", "an event name must be 1 to 40 letters, digits or '_'");
                }
                int64_t time = received;
                if (auto t = e.find("time"); t != e.end()) {
                    if (!t->is_number_integer()) throw invalidField("events", "time must be a whole number");
                    time = t->get<int64_t>();
                }
                nlohmann::json params = nlohmann::json::object();
                if (auto p = e.find("params"); p != e.end()) {
                    if (!p->is_object() || p->size() > kMaxParameters) {
                        throw invalidField("events", "params must be an object of at most 25 values");
                    }
                    for (const auto& [key, value] : p->items()) {
                        if (!goodName(key)) throw invalidField("events", "a parameter name is malformed");
                        const bool text =
                            value.is_string() && value.get_ref<const std::string&>().size() <= kMaxTextValue;
                        if (!text && !value.is_number()) {
                            throw invalidField("events",
                                               "a parameter is text of at most 100 bytes or a number");
                        }
                    }
                    params = *p;
                }
                rows.push_back({name->get<std::string>(), utcDay(time), params.dump(), time});
            }
            db_.transaction([&](Sql& sql) {
                for (const Row& r : rows) {
                    sql.execute(
                        "INSERT INTO analytics_events (instance, name, day, time, params, received)"
                        " VALUES ($1, $2, $3, $4, $5, $6)",
                        {instance, r.name, r.day, r.time, r.params, received});
                }
                if (auto props = body.find("properties"); props != body.end() && props->is_object()) {
                    for (const auto& [key, value] : props->items()) {
                        if (!goodName(key) || !value.is_string() ||
                            value.get_ref<const std::string&>().size() > 36)
                            continue;
                        sql.execute(
                            "INSERT INTO analytics_properties (instance, key, value) VALUES ($1, $2, $3)"
                            " ON CONFLICT (instance, key) DO UPDATE SET value = excluded.value",
                            {instance, key, value.get<std::string>()});
                    }
                }
            });
            return nlohmann::json{{"accepted", rows.size()}};
        }));

    http.Post(R"(/v1/projects/([A-Za-z0-9_-]{1,64})/namespaces/firebase:fetch)",
              serve("remote-config", [this](const nlohmann::json& body) {
                  instanceOf(body);
                  nlohmann::json entries = nlohmann::json::object();
                  for (const auto& [key, value] : remoteValues()) entries[key] = value;
                  return nlohmann::json{{"entries", entries},
                                        {"state", entries.empty() ? "NO_TEMPLATE" : "UPDATE"}};
              }));

    http.Post("/messaging/pending", serve("messaging", [this](const nlohmann::json& body) {
                  const std::string instance = instanceOf(body);
                  nlohmann::json messages = nlohmann::json::array();
                  db_.transaction([&](Sql& sql) {
                      messages = nlohmann::json::array();  // the transaction may run again
                      auto rows = sql.query(
                          "SELECT id, text FROM messages WHERE id NOT IN"
                          " (SELECT message_id FROM messages_delivered WHERE instance = $1) ORDER BY id",
                          {instance});
                      for (const SqlRow& row : rows) {
                          sql.execute(
                              "INSERT INTO messages_delivered (message_id, instance) VALUES ($1, $2)"
                              " ON CONFLICT DO NOTHING",
                              {row.integer(0), instance});
                          messages.push_back({{"id", row.integer(0)}, {"text", row.text(1)}});
                      }
                  });
                  return nlohmann::json{{"messages", messages}};
              }));
}

void Telemetry::setRemoteValue(const std::string& key, const std::string& value) {
    db_.transaction([&](Sql& sql) {
        sql.execute(
            "INSERT INTO remote_values (key, value) VALUES ($1, $2)"
            " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            {key, value});
    });
}

// Returns false when no such key was stored, judged by the number of rows deleted.
bool Telemetry::removeRemoteValue(const std::string& key) {
    int64_t changed = 0;
    db_.transaction(
        [&](Sql& sql) { changed = sql.execute("DELETE FROM remote_values WHERE key = $1", {key}); });
    return changed > 0;
}

std::vector<std::pair<std::string, std::string>> Telemetry::remoteValues() {
    std::vector<std::pair<std::string, std::string>> values;
    db_.transaction([&](Sql& sql) {
        values.clear();
        for (const SqlRow& row : sql.query("SELECT key, value FROM remote_values ORDER BY key")) {
            values.emplace_back(row.text(0), row.text(1));
        }
    });
    return values;
}

int64_t Telemetry::addMessage(const std::string& text) {
    int64_t id = 0;
    db_.transaction([&](Sql& sql) {
        // MAX(id) + 1 is only unique if no one else adds a message between the read and the
        // insert; the lock keeps other callers out until this transaction ends.
        if (db_.dialect() == Dialect::postgres) sql.query("SELECT pg_advisory_xact_lock(7142027)");
        // MAX over an empty table is NULL, which COALESCE turns into 0, so the first id is 1;
        // after ids 1, 2 and 5 comes 6.
        id = sql.query("SELECT COALESCE(MAX(id), 0) + 1 FROM messages").at(0).integer(0);
        sql.execute("INSERT INTO messages (id, text, created) VALUES ($1, $2, $3)",
                    {id, text, serverNow(config_)});
    });
    return id;
}

std::vector<Telemetry::DayCount> Telemetry::eventsPerDay() {
    std::vector<DayCount> counts;
    db_.transaction([&](Sql& sql) {
        counts.clear();
        // Only pairs of day and name that have events produce a row, so a caller must fill in
        // quiet days itself.
        for (const SqlRow& row : sql.query(
                 "SELECT day, name, COUNT(*) FROM analytics_events GROUP BY day, name ORDER BY day, name")) {
            counts.push_back({row.text(0), row.text(1), row.integer(2)});
        }
    });
    return counts;
}

std::vector<std::string> Telemetry::parametersOf(const std::string& name) {
    std::vector<std::string> params;
    db_.transaction([&](Sql& sql) {
        params.clear();
        for (const SqlRow& row : sql.query(
                 "SELECT params FROM analytics_events WHERE name = $1 ORDER BY time, received", {name})) {
            params.push_back(row.text(0));
        }
    });
    return params;
}

// Returns false if the database does not open or a DatabaseError is thrown; other exceptions from
// work pass through. Each command runs its own transaction, so those finished before a failure
// stay in effect. The Telemetry refers to the local database, so work must not keep it.
bool withTelemetry(const ServerConfig& config, std::string* error,
                   const std::function<void(Telemetry&)>& work) {
    auto db = openDatabase(config.database, error);
    if (!db) return false;
    try {
        Telemetry::createSchema(*db);
        Telemetry telemetry(*db, config);
        work(telemetry);
    } catch (const DatabaseError& e) {
        if (error) *error = e.what();
        return false;
    }
    return true;
}

}  // namespace wbserver
