#pragma once
// AnalyticsManager: the game's analytics events, named in one vocabulary and handed to an analytics
// service.
//
// While no service is attached (not initialised, or the player is offline with no server) every event is
// dropped: nothing is queued by the game and nothing is replayed later. The service decides how events
// travel (BatchingAnalytics sends them to the game's server in batches).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/level/item_types.h"
#include "game/progress/gem_types.h"

namespace wb {

namespace AnalyticsConstants {
inline constexpr std::string_view ANALYTICS_BTN_CLICK_EVENT = "button_click";
inline constexpr std::string_view ANALYTICS_RV_CLICK_EVENT = "rewarded_ad";
inline constexpr std::string_view ANALYTICS_POWER_UP_CLICK_EVENT = "power_up";
inline constexpr std::string_view ANALYTICS_POWER_UP_REFILL_CLICK_EVENT = "power_up_refill";
inline constexpr std::string_view ANALYTICS_GEMS_SOURCE_EVENT = "gems_source";
inline constexpr std::string_view ANALYTICS_GEMS_SINK_EVENT = "gems_sink";
inline constexpr std::string_view ANALYTICS_RETRY_LEVEL_EVENT = "retry_level";
inline constexpr std::string_view ANALYTICS_PARAMETER_RETRY_LEVEL_NUMBER = "level_number";
inline constexpr std::string_view ANALYTICS_PARAMETER_SOURCE_NAME = "source";
inline constexpr std::string_view ANALYTICS_PARAMETER_SOURCE_VALUE = "value";
inline constexpr std::string_view ANALYTICS_PARAM_RV_GEMS = "gems";
inline constexpr std::string_view ANALYTICS_PARAM_RV_MOVES = "moves";
inline constexpr std::string_view ANALYTICS_PARAM_RV_LIFES = "lifes";
inline constexpr std::string_view ANALYTICS_PARAM_POWERUP_FIRE = "fire";
inline constexpr std::string_view ANALYTICS_PARAM_POWERUP_GROW = "grow";
inline constexpr std::string_view ANALYTICS_PARAM_POWERUP_WATER = "water";
inline constexpr std::string_view ANALYTICS_PARAM_POWERUP_TRIPLE = "triple";
inline constexpr std::string_view ANALYTICS_PARAM_GEMS_SOURCE_RVS = "rewarded_ads";
inline constexpr std::string_view ANALYTICS_PARAM_GEMS_SOURCE_NEW_USER = "new_user";
inline constexpr std::string_view ANALYTICS_PARAM_GEMS_SINK_OUT_OF_MOVES = "out_of_moves";
inline constexpr std::string_view ANALYTICS_PARAM_GEMS_SINK_LIFE_REFILL = "life_refill";
inline constexpr std::string_view ANALYTICS_PARAM_GEMS_SINK_BOOST = "boost";
inline constexpr std::string_view ANALYTICS_PARAM_UNKOWN = "unkown";  // the stored spelling
inline constexpr std::string_view ANALYTICS_LOGIN_EVENT = "login";
inline constexpr std::string_view ANALYTICS_RATING_EVENT = "rating";
inline constexpr std::string_view ANALYTICS_RATING_PARAMETER_ACTION_NAME = "user_action";
inline constexpr std::string_view ANALYTICS_RATING_PARAM_REFUSE = "refuse";
inline constexpr std::string_view ANALYTICS_RATING_PARAM_POSTPONE = "postpone";
inline constexpr std::string_view ANALYTICS_RATING_PARAM_FEEDBACK = "feedback";
inline constexpr std::string_view ANALYTICS_RATING_PARAM_RATE = "rate";
// The analytics service's own level-end event and its parameters.
inline constexpr std::string_view LEVEL_END_EVENT = "level_end";
inline constexpr std::string_view LEVEL_NAME_PARAMETER = "level_name";
inline constexpr std::string_view SCORE_PARAMETER = "score";
}  // namespace AnalyticsConstants

struct AnalyticsParameter {
    std::string name;
    std::variant<std::string, int64_t> value;
    bool operator==(const AnalyticsParameter&) const = default;
};
using AnalyticsParameters = std::vector<AnalyticsParameter>;

// Where events go. A real provider would plug in here.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    virtual void logEvent(std::string_view name, const AnalyticsParameters& parameters) = 0;
    virtual void setUserProperty(std::string_view key, std::string_view value) = 0;
};

// Parameter values of the game's enumerations; anything outside a table is "unkown".
std::string_view rewardTypeParameter(int rewardedAdsType);  // 1 lifes, 2 gems, 3 moves
std::string_view powerupParameter(Powerups powerup);
std::string_view gemsSinkParameter(GEMS_SINK_TYPE sink);
std::string_view gemsSourceParameter(GEMS_SOURCE_TYPE source);
std::string_view ratingActionParameter(int action);  // 0 refuse, 1 postpone, 2 feedback, 3 rate

class AnalyticsManager {
public:
    static AnalyticsManager& Instance();

    // The service events go to; null drops every event (not initialised).
    void setService(AnalyticsService* service) { service_ = service; }
    AnalyticsService* service() const { return service_; }

    void LogLoginEvent(std::string_view authTypeName);
    void LogRetryEvent(int level);
    void LogRatingEvent(int action);
    void LogGemsSourceEvent(GEMS_SOURCE_TYPE source, int count);
    void LogGemsSinkEvent(GEMS_SINK_TYPE sink, int count);
    void LogRewardedAdBtnClick(int rewardedAdsType);
    void LogPowerUpBtnClick(Powerups powerup);
    void LogPowerUpRefill(Powerups powerup);
    // The level-end event of a won level, with the stored best score and stars (not this win's).
    void LogLevelWinEvent(int level, int64_t bestScore, int64_t starsCount);
    // The out-of-moves offer was shown.
    void LogPreFailedBanner(int level, int64_t gemsOwned, bool rewardedAdAvailable);
    void setUserProperty(std::string_view key, int64_t value);

    void LogEvent(std::string_view name, const AnalyticsParameters& parameters);

private:
    AnalyticsService* service_ = nullptr;
};

}  // namespace wb
