#pragma once
// The gems in the cloud: the virtual currency "GC".
//
// ICurrencyManager is the store; PlayFabCurrencyManager sends AddUserVirtualCurrency or
// SubtractUserVirtualCurrency (an add of 0 reads the balance). NetworkCurrencyManager is the front: at
// login the higher of the cloud and the device balance wins (a higher device count is pushed, a higher
// cloud count replaces the device's), and every gem gain and spend of the profile is mirrored at once.
// Every front operation does nothing while NetworkManager::THIS is not logged in.
//
// currentBalance is the cloud balance as last answered by the backend: every answer of the store carries
// the new balance and updates it, so a second SetBalance in a run pushes only what the cloud still lacks
// (computing it from the balance read at login would add the same gems again). Until a balance has been
// read (balanceRead), SetBalance sends nothing: a difference against an unknown balance would add gems
// the cloud already has. A balance outside 0 to kCloudMaxGems (cloud_values.h) is not taken.
#include <functional>
#include <memory>
#include <string>

#include "engine/event.h"

namespace wb::online {

class ICurrencyManager {
public:
    virtual ~ICurrencyManager() = default;
    virtual void IncBalance(const std::string& currName, int amount) = 0;
    virtual void DecBalance(const std::string& currName, int amount) = 0;
    virtual void SetBalance(const std::string& currName, int newbalance) = 0;
    virtual void GetBalance(const std::string& currName, std::function<void(int)> cb) = 0;
};

class PlayFabCurrencyManager : public ICurrencyManager {
public:
    void IncBalance(const std::string& currName, int amount) override;
    void DecBalance(const std::string& currName, int amount) override;
    // Adds (or subtracts) the difference to currentBalance; nothing is sent when there is none.
    void SetBalance(const std::string& currName, int newbalance) override;
    void GetBalance(const std::string& currName, std::function<void(int)> cb) override;

private:
    void modify(const char* method, const std::string& currName, int amount, std::function<void(int)> cb);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class NetworkCurrencyManager {
public:
    static constexpr const char* kCurrency = "GC";
    static int currentBalance;
    static bool balanceRead;  // currentBalance came from an answer of this run and account

    explicit NetworkCurrencyManager(std::unique_ptr<ICurrencyManager> store = nullptr);
    std::unique_ptr<ICurrencyManager> currencyMananager;

    void IncBalance(int amount);
    void DecBalance(int amount);
    void SetBalance(int newbalance);
    void GetBalance();
    void Logout();

private:
    static bool loggedIn();
    Subscription onLogin_, onLogout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wb::online
