// The rating prompt: where it is asked, its schedule across restarts, and what each answer does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/settings_store.h"
#include "game/telemetry/rating_manager.h"
#include "game/telemetry/store_review.h"
#include "support/temp_dir.h"

namespace {

using wb::RatingAction;

// Drives the rating prompt through map visits under a hand-moved clock. The fixture opens a real
// settings store in a temporary folder, puts StoreReview on top for the schedule and RatingManager
// on top of that for the dialog and the answers. Hooks stand in for the dialog, the analytics
// report and the opening of addresses, and note what they were asked to do. Calling start() again
// rebuilds the three objects over the same folder, so only what was saved survives, while the
// clock, the dialog count and the log carry on.
constexpr int64_t kDay = 24 * 3600;

class RatingTest : public ::testing::Test {
protected:
    // A store and a prompt as after a start of the game; call again to "restart".
    void start() {
        manager.reset();
        review.reset();
        store.reset();
        store = wb::SettingsStore::open(dir.path());
        review = std::make_unique<wb::StoreReview>(*store, config, [this] { return clock; });
        wb::RatingHooks hooks;
        hooks.showDialog = [this](std::function<void(RatingAction)> answer) {
            ++dialogs;
            pendingAnswer = std::move(answer);
        };
        hooks.reportRating = [this](std::string_view action) {
            log.push_back("event:" + std::string(action));
        };
        hooks.openUrl = [this](const std::string& url) { log.push_back("open:" + url); };
        hooks.otherPopupOpen = [this] { return otherPopup; };
        hooks.storeUrl = "https://example.invalid/store/wumbleton";
        hooks.supportAddress = "support@example.invalid";
        manager = std::make_unique<wb::RatingManager>(*review, hooks);
    }
    void SetUp() override { start(); }

    // Loads the map; when the dialog shows, answers it. Returns whether it showed.
    bool visitMap(RatingAction answer) {
        // Judged by the counter, because `pendingAnswer` still holds the previous dialog's
        // callback when no new one was shown.
        const int before = dialogs;
        manager->OnSceneLoaded("map");
        if (dialogs == before) return false;
        pendingAnswer(answer);
        return true;
    }

    wbtest::TempDir dir;
    wb::StoreReviewConfig config{
        .firstUseDelaySeconds = 2 * kDay, .minIntervalSeconds = kDay, .maxRequests = 3};
    int64_t clock = 1'800'000'000;
    std::unique_ptr<wb::SettingsStore> store;
    std::unique_ptr<wb::StoreReview> review;
    std::unique_ptr<wb::RatingManager> manager;
    int dialogs = 0;
    bool otherPopup = false;
    std::function<void(RatingAction)> pendingAnswer;
    std::vector<std::string> log;
};

TEST_F(RatingTest, ScheduleFirstUseIntervalAndMaximum) {
    EXPECT_FALSE(visitMap(RatingAction::Postpone)) << "first start: the delay begins";
    // One second short of the two-day delay is still too early; the second added below reaches it
    // exactly, and that is enough.
    clock += 2 * kDay - 1;
    EXPECT_FALSE(visitMap(RatingAction::Postpone));
    clock += 1;
    start();  // the delay is counted across restarts
    EXPECT_TRUE(visitMap(RatingAction::Postpone));
    EXPECT_FALSE(visitMap(RatingAction::Postpone)) << "within the interval";
    clock += kDay;
    EXPECT_TRUE(visitMap(RatingAction::Feedback)) << "feedback may be asked again";
    clock += kDay;
    start();
    EXPECT_TRUE(visitMap(RatingAction::Postpone));
    clock += 10 * kDay;
    EXPECT_FALSE(visitMap(RatingAction::Postpone)) << "three requests at most";
    EXPECT_EQ(dialogs, 3);
}

TEST_F(RatingTest, TheGameSceneNeverAsks) {
    // Time before the first map visit does not count towards the delay. The second jump makes a
    // request due, so only the scene's name can hold it back.
    clock += 30 * kDay;
    manager->OnSceneLoaded("map");  // starts the delay
    clock += 30 * kDay;
    EXPECT_FALSE(manager->OnSceneLoaded("game"));
    EXPECT_EQ(dialogs, 0);
}

TEST_F(RatingTest, EachAnswerReportsOnceThenActs) {
    struct Case {
        RatingAction answer;
        std::vector<std::string> log;
        bool askedAgainAfterRestart;
    };
    // Refusing and rating end the requests for good; postponing and feedback leave them open. The
    // log also fixes the order: the report comes before the address is opened.
    const Case cases[] = {
        {RatingAction::Refuse, {"event:refuse"}, false},
        {RatingAction::Postpone, {"event:postpone"}, true},
        {RatingAction::Feedback, {"event:feedback", "open:mailto:support@example.invalid"}, true},
        {RatingAction::Rate, {"event:rate", "open:https://example.invalid/store/wumbleton"}, false},
    };
    for (const Case& c : cases) {
        // The emptied store must be saved before start() reopens the folder, or the refusal of the
        // first case would silence the later ones.
        store->deleteAll();
        store->save();
        start();
        log.clear();
        manager->OnSceneLoaded("map");
        clock += 3 * kDay;
        ASSERT_TRUE(visitMap(c.answer)) << ratingActionName(c.answer);
        EXPECT_EQ(log, c.log) << ratingActionName(c.answer);
        // Three days exceed the one-day interval, so whether the dialog returns depends on the
        // answer alone.
        clock += 3 * kDay;
        start();
        EXPECT_EQ(visitMap(RatingAction::Postpone), c.askedAgainAfterRestart) << ratingActionName(c.answer);
    }
}

// The question never opens over another popup (the sign-in screen at the first map visit): it waits,
// counted as asked only when it shows, and a load of another scene meanwhile drops it.
TEST_F(RatingTest, TheQuestionWaitsUntilNoOtherPopupIsOpen) {
    clock += 3 * kDay;
    EXPECT_FALSE(visitMap(RatingAction::Postpone)) << "first start: the delay begins";
    clock += 3 * kDay;
    otherPopup = true;
    EXPECT_FALSE(manager->OnSceneLoaded("map"));
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(manager->update());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(manager->due());
    otherPopup = false;
    EXPECT_TRUE(manager->update());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(manager->update()) << "asked once";
    pendingAnswer(RatingAction::Postpone);

    clock += 3 * kDay;
    otherPopup = true;
    EXPECT_FALSE(manager->OnSceneLoaded("map"));
    EXPECT_FALSE(manager->OnSceneLoaded("game"));
    otherPopup = false;
    EXPECT_FALSE(manager->update()) << "left the map: not asked in the level";
    EXPECT_EQ(dialogs, 1);
}

}  // namespace
