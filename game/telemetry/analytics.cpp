/*
 * Turns game happenings into named analytics events and passes them to whichever service is
 * attached. The lookup functions translate reward, powerup, gem and rating codes into fixed words,
 * and the Log methods pack those words or numbers into parameters. They all end in LogEvent, the
 * gate that drops the event while no service is set; user properties have a gate of their own. The
 * attached service pointer is the only state, so setService must come before the first event that
 * should count.
 */
#include "game/telemetry/analytics.h"

#include <string>

#include "engine/log.h"

namespace wb {

using namespace AnalyticsConstants;

namespace {

// Builds a one-entry list with a text value. Both views are copied into strings, so a temporary
// such as the std::to_string result in LogRetryEvent need not outlive the call.
AnalyticsParameters one(std::string_view name, std::string_view value) {
    return {{std::string(name), std::string(value)}};
}

}  // namespace

// These codes start at 1, unlike the rating actions: 2 gives "gems", while 0 falls through to the
// unknown word.
std::string_view rewardTypeParameter(int rewardedAdsType) {
    switch (rewardedAdsType) {
        case 1:
            return ANALYTICS_PARAM_RV_LIFES;
        case 2:
            return ANALYTICS_PARAM_RV_GEMS;
        case 3:
            return ANALYTICS_PARAM_RV_MOVES;
        default:
            return ANALYTICS_PARAM_UNKOWN;
    }
}

// The returned view points at a constant with static lifetime, so callers may keep it without
// copying.
std::string_view powerupParameter(Powerups powerup) {
    switch (powerup) {
        case Powerups::FIRE:
            return ANALYTICS_PARAM_POWERUP_FIRE;
        case Powerups::GROW:
            return ANALYTICS_PARAM_POWERUP_GROW;
        case Powerups::WATER:
            return ANALYTICS_PARAM_POWERUP_WATER;
        case Powerups::TRIPLE:
            return ANALYTICS_PARAM_POWERUP_TRIPLE;
        default:
            return ANALYTICS_PARAM_UNKOWN;
    }
}

std::string_view gemsSinkParameter(GEMS_SINK_TYPE sink) {
    switch (sink) {
        case GEMS_SINK_TYPE::OUT_OF_MOVES:
            return ANALYTICS_PARAM_GEMS_SINK_OUT_OF_MOVES;
        case GEMS_SINK_TYPE::LIFE_REFILL:
            return ANALYTICS_PARAM_GEMS_SINK_LIFE_REFILL;
        case GEMS_SINK_TYPE::BOOST:
            return ANALYTICS_PARAM_GEMS_SINK_BOOST;
        default:
            return ANALYTICS_PARAM_UNKOWN;
    }
}

// A new enumerator without a case here still compiles and is reported as the unknown word, so
// extend the switch together with the enumeration.
std::string_view gemsSourceParameter(GEMS_SOURCE_TYPE source) {
    switch (source) {
        case GEMS_SOURCE_TYPE::REWARDED_ADS:
            return ANALYTICS_PARAM_GEMS_SOURCE_RVS;
        case GEMS_SOURCE_TYPE::NEW_USER:
            return ANALYTICS_PARAM_GEMS_SOURCE_NEW_USER;
        default:
            return ANALYTICS_PARAM_UNKOWN;
    }
}

// The codes equal the numeric values of RatingAction, and the words equal those of
// ratingActionName: 2 is "feedback" in both. Change them together.
std::string_view ratingActionParameter(int action) {
    switch (action) {
        case 0:
            return ANALYTICS_RATING_PARAM_REFUSE;
        case 1:
            return ANALYTICS_RATING_PARAM_POSTPONE;
        case 2:
            return ANALYTICS_RATING_PARAM_FEEDBACK;
        case 3:
            return ANALYTICS_RATING_PARAM_RATE;
        default:
            return ANALYTICS_PARAM_UNKOWN;
    }
}

// Created on the first call and kept until the program ends, so an attached service stays attached
// across scenes.
AnalyticsManager& AnalyticsManager::Instance() {
    static AnalyticsManager instance;
    return instance;
}

// The service is not owned here: whoever attached it must keep it alive, or call
// setService(nullptr) before destroying it. Callers have already built the parameters by now, so a
// dropped event still costs those allocations.
void AnalyticsManager::LogEvent(std::string_view name, const AnalyticsParameters& parameters) {
    if (service_) service_->logEvent(name, parameters);
}

void AnalyticsManager::LogLoginEvent(std::string_view authTypeName) {
    LogEvent(ANALYTICS_LOGIN_EVENT, one(ANALYTICS_PARAMETER_SOURCE_NAME, authTypeName));
}

void AnalyticsManager::LogRetryEvent(int level) {
    LogEvent(ANALYTICS_RETRY_LEVEL_EVENT, one(ANALYTICS_PARAMETER_RETRY_LEVEL_NUMBER, std::to_string(level)));
}

void AnalyticsManager::LogRatingEvent(int action) {
    LogEvent(ANALYTICS_RATING_EVENT,
             one(ANALYTICS_RATING_PARAMETER_ACTION_NAME, ratingActionParameter(action)));
}

// The count is sent as text, so 25 arrives as "25", unlike the level-end event, whose values stay
// integers.
void AnalyticsManager::LogGemsSourceEvent(GEMS_SOURCE_TYPE source, int count) {
    LogEvent(ANALYTICS_GEMS_SOURCE_EVENT,
             {{std::string(ANALYTICS_PARAMETER_SOURCE_NAME), std::string(gemsSourceParameter(source))},
              {std::string(ANALYTICS_PARAMETER_SOURCE_VALUE), std::to_string(count)}});
}

void AnalyticsManager::LogGemsSinkEvent(GEMS_SINK_TYPE sink, int count) {
    LogEvent(ANALYTICS_GEMS_SINK_EVENT,
             {{std::string(ANALYTICS_PARAMETER_SOURCE_NAME), std::string(gemsSinkParameter(sink))},
              {std::string(ANALYTICS_PARAMETER_SOURCE_VALUE), std::to_string(count)}});
}

void AnalyticsManager::LogRewardedAdBtnClick(int rewardedAdsType) {
    LogEvent(ANALYTICS_RV_CLICK_EVENT,
             one(ANALYTICS_PARAMETER_SOURCE_NAME, rewardTypeParameter(rewardedAdsType)));
}

void AnalyticsManager::LogPowerUpBtnClick(Powerups powerup) {
    LogEvent(ANALYTICS_POWER_UP_CLICK_EVENT, one(ANALYTICS_PARAMETER_SOURCE_NAME, powerupParameter(powerup)));
}

void AnalyticsManager::LogPowerUpRefill(Powerups powerup) {
    LogEvent(ANALYTICS_POWER_UP_REFILL_CLICK_EVENT,
             one(ANALYTICS_PARAMETER_SOURCE_NAME, powerupParameter(powerup)));
}

// The level is widened to int64_t, the integer alternative of the parameter value, so
// BatchingAnalytics writes it as a JSON number and not as text.
void AnalyticsManager::LogLevelWinEvent(int level, int64_t bestScore, int64_t starsCount) {
    LogEvent(LEVEL_END_EVENT, {{std::string(LEVEL_NAME_PARAMETER), int64_t{level}},
                               {std::string(SCORE_PARAMETER), bestScore},
                               {"StarsCount", starsCount}});
}

// A parameter value holds text or an integer but no boolean, hence 1 or 0 for the ad flag. The gem
// balance travels under the name "coinsOwned".
void AnalyticsManager::LogPreFailedBanner(int level, int64_t gemsOwned, bool rewardedAdAvailable) {
    LogEvent("PreFailedBanner", {{std::string(LEVEL_NAME_PARAMETER), int64_t{level}},
                                 {"coinsOwned", gemsOwned},
                                 {"rewardedAdAvilable", int64_t{rewardedAdAvailable ? 1 : 0}}});
}

// Services take property values as text, so 12 is passed on as "12". Without a service the value
// is lost and must be set again after one is attached.
void AnalyticsManager::setUserProperty(std::string_view key, int64_t value) {
    if (service_) service_->setUserProperty(key, std::to_string(value));
}

}  // namespace wb
