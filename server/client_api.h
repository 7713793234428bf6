// The calls of the backend's Client API this server answers, and what a call's handler is given.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "server/database.h"
#include "server/request_fields.h"
#include "server/server.h"

namespace wbserver {

class DevIdentity;
class GuessingLimits;
class RunVerifier;
class TicketMemory;

struct Call {
    Database& db;
    const ServerConfig& config;
    DevIdentity& identities;
    const RequestFields& fields;
    std::string playerId;  // the ticket's player; empty for sign-in calls
    int64_t now = 0;       // milliseconds, from the server's clock
    GuessingLimits& limits;
    std::string address;  // the client's address (behind a trusted proxy: the one it forwarded)
    RunVerifier* runs = nullptr;  // the run pool, while runs are checked
    TicketMemory* tickets = nullptr;  // the process's known tickets: a new one is added once committed

    // One transaction around `work`.
    template <typename Work>
    auto inTransaction(Work&& work) {
        return run(std::forward<Work>(work), false);
    }
    // One transaction around `work`, which only reads: it runs beside other readers and the writer.
    template <typename Work>
    auto reading(Work&& work) {
        return run(std::forward<Work>(work), true);
    }

private:
    template <typename Work>
    auto run(Work&& work, bool readOnly) {
        using Result = decltype(work(std::declval<Sql&>()));
        auto transaction = [&](const std::function<void(Sql&)>& body) {
            readOnly ? db.read(body) : db.transaction(body);
        };
        if constexpr (std::is_void_v<Result>) {
            transaction([&](Sql& sql) { work(sql); });
        } else {
            Result result{};
            transaction([&](Sql& sql) { result = work(sql); });
            return result;
        }
    }
};

// A handler returns the call's result (the envelope's `data`) or throws ApiError.
using CallHandler = std::function<nlohmann::json(Call&)>;

struct CallEntry {
    bool needsTicket = true;
    CallHandler handler;
};

using CallTable = std::map<std::string, CallEntry, std::less<>>;

void addLoginCalls(CallTable& table);
void addAccountCalls(CallTable& table);
void addDataCalls(CallTable& table);
void addSocialCalls(CallTable& table);
void addRunCalls(CallTable& table);

CallTable clientCalls();

// Shared by the sign-in calls and GetPlayerCombinedInfo.
nlohmann::json combinedInfo(Sql& sql, const Call& call, const std::string& playerId,
                            const nlohmann::json& params, bool newlyCreated);

}  // namespace wbserver
