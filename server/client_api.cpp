#include "server/client_api.h"

#include "server/run_store.h"
#include "server/store.h"

namespace wbserver {

CallTable clientCalls() {
    CallTable table;
    addLoginCalls(table);
    addAccountCalls(table);
    addDataCalls(table);
    addSocialCalls(table);
    addRunCalls(table);
    return table;
}

nlohmann::json combinedInfo(Sql& sql, const Call& call, const std::string& playerId,
                            const nlohmann::json& params, bool newlyCreated) {
    RequestFields request(params);
    nlohmann::json payload = {{"UserDataVersion", 0}, {"UserReadOnlyDataVersion", 0}};
    if (request.flag("GetUserAccountInfo")) payload["AccountInfo"] = accountInfo(sql, playerId);
    if (request.flag("GetUserVirtualCurrency")) {
        payload["UserVirtualCurrency"] = currenciesOf(sql, playerId, call.config.currencies);
    }
    if (request.flag("GetUserData")) {
        payload["UserData"] =
            userDataOf(sql, playerId, request.optStrings("UserDataKeys", 100, {1, 64}), false);
        payload["UserDataVersion"] = dataVersionOf(sql, playerId);
    }
    if (request.flag("GetPlayerStatistics")) {
        auto names = request.optStrings("PlayerStatisticNames", 100, {1, 64});
        payload["PlayerStatistics"] = statisticsOf(sql, playerId, names);
        if (call.config.runChecks.enabled) joinOwnStatistics(sql, playerId, names, payload["PlayerStatistics"]);
    }
    // A brand-new player gets no profile, as the real service does.
    if (request.flag("GetPlayerProfile") && !newlyCreated) {
        payload["PlayerProfile"] =
            playerProfile(sql, playerId, request.object("ProfileConstraints"), call.config.titleId,
                          call.playerId.empty() ? playerId : call.playerId);
    }
    return payload;
}

}  // namespace wbserver
