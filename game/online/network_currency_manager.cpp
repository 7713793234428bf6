#include "game/online/network_currency_manager.h"

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/cloud_values.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_auth_service.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"

namespace wb::online {

int NetworkCurrencyManager::currentBalance = 0;
bool NetworkCurrencyManager::balanceRead = false;

void PlayFabCurrencyManager::modify(const char* method, const std::string& currName, int amount,
                                    std::function<void(int)> cb) {
    std::weak_ptr<bool> alive = alive_;
    PlayFabAuthService::Instance().send(
        method, {{"VirtualCurrency", currName}, {"Amount", amount}},
        [alive, cb = std::move(cb)](const nlohmann::json& d) {
            int balance = 0;
            if (!jsonInt(d, "Balance", balance)) {
                logWarning("playfab: a currency answer without a balance; ignored");
                return;
            }
            if (!cloudValueInRange("GC balance", balance, 0, kCloudMaxGems)) return;
            NetworkCurrencyManager::currentBalance = balance;
            NetworkCurrencyManager::balanceRead = true;
            logInfo(str("Balance ", balance));
            if (!alive.expired() && cb) cb(balance);
        },
        [](const PlayFabError& e) { logWarning(str("playfab currency: ", e.ErrorMessage)); });
}

void PlayFabCurrencyManager::IncBalance(const std::string& c, int amount) {
    modify("AddUserVirtualCurrency", c, amount, nullptr);
}

void PlayFabCurrencyManager::DecBalance(const std::string& c, int amount) {
    modify("SubtractUserVirtualCurrency", c, amount, nullptr);
}

void PlayFabCurrencyManager::SetBalance(const std::string& c, int newbalance) {
    if (!NetworkCurrencyManager::balanceRead) return;
    const long long diff = static_cast<long long>(newbalance) - NetworkCurrencyManager::currentBalance;
    if (diff == 0) return;
    if (diff > 0) {
        modify("AddUserVirtualCurrency", c, static_cast<int>(std::min<long long>(diff, INT32_MAX)), nullptr);
    } else {
        modify("SubtractUserVirtualCurrency", c, static_cast<int>(std::min<long long>(-diff, INT32_MAX)), nullptr);
    }
}

void PlayFabCurrencyManager::GetBalance(const std::string& c, std::function<void(int)> cb) {
    // Adding 0 changes nothing, but the answer carries the current balance.
    modify("AddUserVirtualCurrency", c, 0, std::move(cb));
}

NetworkCurrencyManager::NetworkCurrencyManager(std::unique_ptr<ICurrencyManager> store)
    : currencyMananager(store ? std::move(store) : std::make_unique<PlayFabCurrencyManager>()) {
    onLogin_ = NetworkManager::OnLoginEvent.subscribe([this] { GetBalance(); });
    onLogout_ = NetworkManager::OnLogoutEvent.subscribe([this] { Logout(); });
}

bool NetworkCurrencyManager::loggedIn() { return NetworkManager::THIS && NetworkManager::THIS->isLoggedIn; }

void NetworkCurrencyManager::IncBalance(int amount) {
    if (loggedIn()) currencyMananager->IncBalance(kCurrency, amount);
}

void NetworkCurrencyManager::DecBalance(int amount) {
    if (loggedIn()) currencyMananager->DecBalance(kCurrency, amount);
}

void NetworkCurrencyManager::SetBalance(int newbalance) {
    if (loggedIn()) currencyMananager->SetBalance(kCurrency, newbalance);
}

void NetworkCurrencyManager::GetBalance() {
    if (!loggedIn()) return;
    std::weak_ptr<bool> alive = alive_;
    currencyMananager->GetBalance(kCurrency, [this, alive](int balance) {
        if (alive.expired()) return;
        logInfo(str("cloud gems ", balance));
        // Must be set before SetBalance() below, which measures from it.
        currentBalance = balance;
        SettingsStore& store = Engine::current().settings();
        const int local = InitScript::Instance ? InitScript::Gems : store.getInt(keys::Gems, 0);
        // The larger amount wins. With 40 on the server and 100 here, SetBalance(100) adds 60
        // there; with 100 on the server and 40 here, the local gems become 100.
        if (balance < local) {
            SetBalance(local);
        } else if (InitScript::Instance) {
            InitScript::Instance->SetGems(balance);
        } else {
            // With no InitScript instance to do it, the static count and the stored value are both
            // written here.
            InitScript::Gems = balance;
            store.setInt(keys::Gems, balance);
            store.save();
        }
    });
}

void NetworkCurrencyManager::Logout() {
    // After this, a later login event no longer fetches the balance through this object.
    onLogin_.reset();
    onLogout_.reset();
}

}  // namespace wb::online
