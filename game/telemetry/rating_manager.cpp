#include "game/telemetry/rating_manager.h"

#include "engine/log.h"
#include "game/telemetry/store_review.h"

namespace wb {

std::string_view ratingActionName(RatingAction action) {
    switch (action) {
        case RatingAction::Refuse:
            return "refuse";
        case RatingAction::Postpone:
            return "postpone";
        case RatingAction::Feedback:
            return "feedback";
        case RatingAction::Rate:
            return "rate";
    }
    // Reached only by a value outside the enumeration, which RatingCallback also treats like a
    // postponement by doing nothing more.
    return "postpone";
}

bool RatingManager::OnSceneLoaded(std::string_view scene) {
    due_ = false;
    if (scene != "map" || !hooks_.showDialog || !review_->canRequestNow()) return false;
    due_ = true;
    return showDue();
}

bool RatingManager::update() { return due_ && showDue(); }

// The request is counted when the question is really asked, not when it starts waiting.
bool RatingManager::showDue() {
    if (hooks_.otherPopupOpen && hooks_.otherPopupOpen()) return false;
    due_ = false;
    if (!review_->canRequestNow()) return false;
    review_->recordRequest();
    hooks_.showDialog([this](RatingAction action) { RatingCallback(action); });
    return true;
}

void RatingManager::RatingCallback(RatingAction action) {
    if (hooks_.reportRating) hooks_.reportRating(ratingActionName(action));
    switch (action) {
        case RatingAction::Rate:
            if (hooks_.openUrl && !hooks_.storeUrl.empty()) hooks_.openUrl(hooks_.storeUrl);
            // Runs even when no store page could be opened.
            review_->disable();
            break;
        case RatingAction::Feedback:
            if (hooks_.openUrl && !hooks_.supportAddress.empty())
                hooks_.openUrl("mailto:" + hooks_.supportAddress);
            break;
        case RatingAction::Postpone:
            break;
        case RatingAction::Refuse:
            review_->disable();
            break;
    }
}

}  // namespace wb
