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
    // True while another popup is open (a menu, an alert, the sign-in screen, the busy overlay): the
    // question waits until it is closed. Empty: nothing else is ever open.
    std::function<bool()> otherPopupOpen;
    // The store page of the game (RateMe) and the support mail address of the feedback answer.
    std::string storeUrl;
    std::string supportAddress;
};

class RatingManager {
public:
    RatingManager(StoreReview& review, RatingHooks hooks) : review_(&review), hooks_(std::move(hooks)) {}

    // A scene finished loading: on "map", when a rating may be requested now, the dialog is due. It shows
    // at once unless another popup is open; then update() shows it once none is. Returns true when the
    // dialog was shown now. Any other scene drops a question still waiting (it is asked on the map only).
    bool OnSceneLoaded(std::string_view scene);
    // Every frame: shows a due dialog once no other popup is open. Returns true when it was shown.
    bool update();
    bool due() const { return due_; }
    // The dialog's answer handler.
    void RatingCallback(RatingAction action);

private:
    bool showDue();
    StoreReview* review_;
    RatingHooks hooks_;
    bool due_ = false;
};

}  // namespace wb
