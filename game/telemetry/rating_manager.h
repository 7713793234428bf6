#pragma once
// RatingManager: asks for a store rating on the level map and acts on the answer.
//
// Whether the question may be asked now is StoreReview's decision; this class decides where (a load of the
// scene "map", never "game") and what each answer does. Every answer reports one "rating" event before its
// effect. Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace wb {

class StoreReview;

enum class RatingAction { Refuse = 0, Postpone = 1, Feedback = 2, Rate = 3 };

// The analytics "user_action" of an answer: "refuse", "postpone", "feedback", "rate".
std::string_view ratingActionName(RatingAction action);

struct RatingHooks {
    // Shows the rating dialog; the dialog calls `answer` once with the player's choice. Empty: no dialog.
    std::function<void(std::function<void(RatingAction)> answer)> showDialog;
    // Reports the "rating" event with its "user_action". Empty: nothing reported.
    std::function<void(std::string_view userAction)> reportRating;
    // Opens an outward address (the store page, a mailto: address). Empty: nothing opens.
    std::function<void(const std::string& url)> openUrl;
    // The store page of the game (RateMe) and the support mail address of the feedback answer.
    std::string storeUrl;
    std::string supportAddress;
};

class RatingManager {
public:
    RatingManager(StoreReview& review, RatingHooks hooks) : review_(&review), hooks_(std::move(hooks)) {}

    // A scene finished loading: on "map", shows the dialog when a rating may be requested now.
    // Returns true when the dialog was shown.
    bool OnSceneLoaded(std::string_view scene);
    // The dialog's answer handler.
    void RatingCallback(RatingAction action);

private:
    StoreReview* review_;
    RatingHooks hooks_;
};

}  // namespace wb
