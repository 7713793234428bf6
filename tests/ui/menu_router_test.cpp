// The level's menu router: which popup a state opens, the quota of extra-moves offers, the offer's ways
// out, and the closing of the pause and tutorial popups.
#include <gtest/gtest.h>

#include "game/ui/animation_manager.h"
#include "game/ui/popup_behaviours.h"
#include "ui_support.h"

using namespace wb;
using wbtest::LevelMenuTest;

namespace {

using Names = std::vector<std::string>;

// Walks the states one by one, each in a newly entered level. The full list of open popups is
// compared, so a second popup opened by mistake fails as well as a missing one.
TEST_F(LevelMenuTest, EachLevelStateOpensItsPopupAndNothingElse) {
    struct Case {
        GameState state;
        Names open;
        // Starting from 3, so only GameOver, with 2, takes a life.
        int lifesAfter;
        // Counts how often the leaderboard event fires. PlayMenu fires it even though no popup
        // opens for it here.
        int leaderboardRaises;
    };
    const Case cases[] = {
        {GameState::PrePlayBanner, {"PrePlayBanner"}, 3, 0},
        {GameState::Pause, {"MenuPause"}, 3, 0},
        {GameState::PreFailed, {"PreFailedBanner"}, 3, 0},
        {GameState::GameOver, {"MenuFailed"}, 2, 1},  // one life spent
        {GameState::WinMenu, {"MenuWin"}, 3, 1},
        // Shown by the lose and win sequences, not by the router:
        {GameState::OutOfMoves, {}, 3, 0},
        {GameState::WinProccess, {}, 3, 0},
        {GameState::WinBanner, {}, 3, 0},
        {GameState::Playing, {}, 3, 0},
        {GameState::BlockedGame, {}, 3, 0},
        {GameState::WaitForPopup, {}, 3, 0},
        {GameState::PlayMenu, {}, 3, 1},  // the level scene has no pre-level menu
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gameStateName(c.state)));
        InitScript::Lifes = 3;  // the profile of the last case stores it as it ends
        enterLevel();
        int raises = 0;
        Subscription s = MenuManager::OnMenuLeadboard.subscribe([&] { ++raises; });
        // Entering the level must leave nothing open, otherwise the list after setState would not
        // be the work of the state.
        EXPECT_TRUE(openPopups().empty());
        setState(c.state);
        EXPECT_EQ(openPopups(), c.open);
        EXPECT_EQ(InitScript::Lifes, c.lifesAfter);
        // The spent life has to be in the store at once, not only when the scene ends.
        EXPECT_EQ(store->getInt(keys::Lifes), c.lifesAfter);
        EXPECT_EQ(raises, c.leaderboardRaises);
    }
}

TEST_F(LevelMenuTest, TheTutorialOpensOnLevelOneOnlyAndClosesIntoPlay) {
    GameEvent::Hooks.showTutorial = [] { MenuManager::Instance->ShowTutorial(); };
    store->setInt(keys::OpenLevel, 1);
    enterLevel();
    setState(GameState::Tutorial);
    EXPECT_EQ(openPopups(), Names{"Tutorial"});
    Object& tutorial = popup("Tutorial");
    EXPECT_EQ(tutorial.getComponent<Tutorial>()->label->text(), tutorial.getComponent<Tutorial>()->labels[0]);
    tutorial.findChild("Panel/Play")->getComponent<UiButton>()->onClick.raise();
    EXPECT_EQ(state(), GameState::Playing);
    EXPECT_TRUE(openPopups().empty());

    // Level 9 has no card: opened anyway, it lets play go on and hides itself.
    store->setInt(keys::OpenLevel, 9);
    enterLevel();
    setState(GameState::Tutorial);  // any level but 1 turns into Playing
    EXPECT_EQ(state(), GameState::Playing);
    popup("Tutorial").setActive(true);
    frames(2);
    EXPECT_EQ(state(), GameState::Playing);
    EXPECT_TRUE(openPopups().empty());
}

// After the goal banner, every level with a card (content/cards.json) opens the tutorial on its page, with
// its text and picture; its button starts play. Other levels go straight to play.
TEST_F(LevelMenuTest, TheTeachingLevelsOpenTheirTutorialPageAndCloseIntoPlay) {
    GameEvent::Hooks.showTutorial = [] { MenuManager::Instance->ShowTutorial(); };
    GameEvent::Hooks.levelHasTutorial = [](int level) { return Tutorial::opensOnLevel(level); };
    struct Case {
        int level;
        int page;  // -1: no tutorial
        const char* picture;
    };
    const Case cases[] = {
        {1, 0, "cub_red"},             // aiming and the creatures
        {2, 1, "ball_blue"},           // bouncing off the walls
        {4, 3, "center_piece"},        // a turning wheel
        {6, 5, "powerup_fire"},        // fire bubbles
        {20, 13, "block_crate"},       // crates
        {107, 17, "bug"},              // bugs
        {9, -1, ""},                   // nothing new
        {15, -1, ""},                  // nothing new
        {121, -1, ""},                 // past the last level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        store->setInt(keys::OpenLevel, c.level);
        enterLevel();
        setState(GameState::Tutorial);  // as the goal banner ends
        if (c.page < 0) {
            EXPECT_EQ(state(), GameState::Playing);
            EXPECT_TRUE(openPopups().empty());
            continue;
        }
        EXPECT_EQ(state(), GameState::Tutorial);
        ASSERT_EQ(openPopups(), Names{"Tutorial"});
        Object& popupObject = popup("Tutorial");
        auto* tutorial = popupObject.getComponent<Tutorial>();
        ASSERT_LT(static_cast<std::size_t>(c.page), tutorial->labels.size());
        EXPECT_EQ(tutorial->label->text(), tutorial->labels[static_cast<std::size_t>(c.page)]);
        EXPECT_TRUE(tutorial->picture->object().activeSelf());
        EXPECT_EQ(tutorial->pictures[static_cast<std::size_t>(c.page)], c.picture);
        frames(2);  // the popup stays up until it is closed
        EXPECT_EQ(state(), GameState::Tutorial);
        popupObject.findChild("Panel/Play")->getComponent<UiButton>()->onClick.raise();
        EXPECT_EQ(state(), GameState::Playing);
        EXPECT_TRUE(openPopups().empty());
    }
}

TEST_F(LevelMenuTest, TheGoalBannerShowsTheGoalAndEndsInPlay) {
    enterLevel();
    // The goal, count and moves are set before the banner opens, and its three texts are checked
    // straight after, with no frame run in between.
    LevelData::SetTarget(TargetType::RescuePets);
    LevelData::SetTotalTargetCount(3);
    LevelData::LimitAmount(24.f);
    setState(GameState::PrePlayBanner);
    Object& banner = popup("PrePlayBanner");
    EXPECT_EQ(banner.findChild("Panel/GoalText")->getComponent<UiText>()->text(), "Free 3 creatures");
    EXPECT_EQ(banner.findChild("Panel/Title")->getComponent<UiText>()->text(), "Level 4");
    EXPECT_EQ(banner.findChild("Panel/MovesText")->getComponent<UiText>()->text(), "in 24 moves");
    // Together with the next wait this brackets the banner's time: still up after 1.0 s, gone by
    // 2.5 s in total.
    runSeconds(1.0);
    EXPECT_TRUE(banner.activeSelf());
    runSeconds(1.5);
    // PreTutorial::Stop: Tutorial, which is Playing on level 4.
    EXPECT_FALSE(banner.activeSelf());
    EXPECT_EQ(state(), GameState::Playing);

    // A tap on the banner starts at once.
    setState(GameState::PrePlayBanner);
    EXPECT_TRUE(banner.activeSelf());
    // No time is run after the press, so the banner must close and play must start within the
    // click itself.
    banner.findChild("Backdrop")->getComponent<UiButton>()->onClick.raise();
    EXPECT_FALSE(banner.activeSelf());
    EXPECT_EQ(state(), GameState::Playing);
}

// ---- the extra-moves offer -------------------------------------------------------------------------------

TEST_F(LevelMenuTest, TheOfferIsShownUpToTheRemoteQuotaThenTheLevelIsLost) {
    // With a quota of 1 the first failure finds a count of 0 and shows the offer, raising the
    // count to 1. The second finds the quota reached, goes to GameOver and sets the count back to
    // 0.
    RemoteSettings::Instance().setOverride(RemoteConfigConstants::numberOfTimesOutOfMovesPerLevelKey, int64_t{1});
    store->setInt(keys::OutOfMovesShownCount, 5);  // left over from another level
    enterLevel();
    // The fallback of -1 tells a stored 0 from a key that is not there.
    EXPECT_EQ(store->getInt(keys::OutOfMovesShownCount, -1), 0) << "entering the level resets the count";

    int reported = 0;
    MenuManager::Hooks.reportPreFailedBanner = [&] { ++reported; };
    setState(GameState::PreFailed);
    EXPECT_EQ(openPopups(), Names{"PreFailedBanner"});
    EXPECT_EQ(store->getInt(keys::OutOfMovesShownCount), 1);
    EXPECT_EQ(reported, 1);

    // Bought: play goes on; the next time the moves run out the quota is used up.
    popup("PreFailedBanner").findChild("Panel/BuyMoves")->getComponent<UiButton>()->onClick.raise();
    // Long enough for the one-second wait after a closed popup to run out.
    runSeconds(1.1);
    // The second failure only means something from a level in play, so the test stops here if the
    // purchase did not go through.
    ASSERT_EQ(state(), GameState::Playing);
    setState(GameState::PreFailed);
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(openPopups(), Names{"MenuFailed"});
    EXPECT_EQ(store->getInt(keys::OutOfMovesShownCount, -1), 0);
    // Still 1: the failure that went past the offer must not be reported as a banner shown.
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(InitScript::Lifes, 2);
}

// The offer is skipped even on the first failure, since a count of 0 already meets a quota of 0.
// The state asked for is PreFailed, but the one reached is GameOver.
TEST_F(LevelMenuTest, AQuotaOfZeroGoesStraightToTheFailMenu) {
    RemoteSettings::Instance().setOverride(RemoteConfigConstants::numberOfTimesOutOfMovesPerLevelKey, int64_t{0});
    enterLevel();
    setState(GameState::PreFailed);
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(openPopups(), Names{"MenuFailed"});
    EXPECT_EQ(store->getInt(keys::OutOfMovesShownCount, -1), 0);
}

TEST_F(LevelMenuTest, DecliningTheOfferLosesTheLevelAndOneLife) {
    enterLevel();
    setState(GameState::PreFailed);
    popup("PreFailedBanner").findChild("Panel/NoThanks")->getComponent<UiButton>()->onClick.raise();
    EXPECT_EQ(state(), GameState::GameOver);
    EXPECT_EQ(openPopups(), Names{"MenuFailed"});
    // One life only, though the level passes through two losing states: PreFailed takes none and
    // GameOver takes one.
    EXPECT_EQ(InitScript::Lifes, 2);
    EXPECT_EQ(store->getInt(keys::Lifes), 2);
}

TEST_F(LevelMenuTest, BuyingMovesSpendsTheGemsAndResumesPlay) {
    struct Case {
        int gems;
        int gemsAfter;
    };
    // The price is 12: 20 leaves 8, and 12 leaves 0.
    for (Case c : {Case{20, 8}, Case{12, 0}}) {  // exactly the price is enough
        SCOPED_TRACE(c.gems);
        InitScript::Gems = c.gems;  // the profile of the last case stores it as it ends
        store->setInt(keys::Gems, c.gems);
        enterLevel();
        // Starting from no moves, the 5 expected below is exactly what was bought.
        LevelData::LimitAmount(0.f);
        setState(GameState::PreFailed);
        popup("PreFailedBanner").findChild("Panel/BuyMoves")->getComponent<UiButton>()->onClick.raise();
        EXPECT_FLOAT_EQ(LevelData::LimitAmount(), 5.f);
        EXPECT_EQ(InitScript::Gems, c.gemsAfter);
        EXPECT_EQ(store->getInt(keys::Gems), c.gemsAfter);
        // The moves and gems change with the press, but play resumes only after a wait, during
        // which no popup is open.
        EXPECT_EQ(state(), GameState::WaitAfterClose);
        EXPECT_TRUE(openPopups().empty());
        runSeconds(1.1);
        EXPECT_EQ(state(), GameState::Playing);
    }
}

TEST_F(LevelMenuTest, TooFewGemsKeepTheOfferOpenAndSaySo) {
    // One gem short of the price of 12. Only the store is set; the 11 expected in InitScript::Gems
    // below is read from it on entering the level.
    store->setInt(keys::Gems, 11);
    enterLevel();
    MenuManager::Instance->MenuCurrencyShop = {};  // first a scene without the gems popup
    LevelData::LimitAmount(0.f);
    setState(GameState::PreFailed);
    Object& offer = popup("PreFailedBanner");
    EXPECT_EQ(offer.findChild("Panel/BuyMoves/Price")->getComponent<UiText>()->text(), "12");
    EXPECT_EQ(offer.findChild("Panel/FailedExtraMoves")->getComponent<UiText>()->text(), "+5");
    Object* message = offer.findChild("Panel/Message");
    ASSERT_NE(message, nullptr);
    // Hidden until a purchase fails, so seeing it later proves the press brought it up.
    EXPECT_FALSE(message->activeSelf());

    offer.findChild("Panel/BuyMoves")->getComponent<UiButton>()->onClick.raise();
    // A refused purchase must leave moves, gems and state as they were, with the offer still open
    // for another choice.
    EXPECT_FLOAT_EQ(LevelData::LimitAmount(), 0.f);
    EXPECT_EQ(InitScript::Gems, 11);
    EXPECT_EQ(state(), GameState::PreFailed);
    EXPECT_EQ(openPopups(), Names{"PreFailedBanner"});
    EXPECT_TRUE(message->activeSelf());
    EXPECT_EQ(message->getComponent<UiText>()->text(), "Not enough gems");

    // With a gems popup in the scene, that opens instead and the offer stays.
    Object& shop = popup("MenuCurrencyShop");
    // The popup was in the scene all along; only the manager's pointer to it had been cleared.
    // Setting it back switches the same button from the message to the shop.
    MenuManager::Instance->MenuCurrencyShop = &shop;
    offer.findChild("Panel/BuyMoves")->getComponent<UiButton>()->onClick.raise();
    EXPECT_TRUE(shop.activeSelf());
    EXPECT_TRUE(offer.activeSelf());
    EXPECT_EQ(InitScript::Gems, 11);
}

// A reward counts only from 1 to 25: 25 is taken as it is, while 26, 0 and -3 all fall back to 5.
TEST_F(LevelMenuTest, AWatchedVideoAddsTheRemoteRewardOfMoves) {
    struct Case {
        int64_t reward;
        float moves;
    };
    // 25 and below as set; anything else (too many, none, negative) the usual 5.
    for (Case c : {Case{20, 20.f}, Case{25, 25.f}, Case{26, 5.f}, Case{30, 5.f}, Case{0, 5.f}, Case{-3, 5.f}}) {
        SCOPED_TRACE(c.reward);
        RemoteSettings::Instance().setOverride(RemoteConfigConstants::rewardMovesKey, c.reward);
        enterLevel();
        LevelData::LimitAmount(0.f);
        // A report that arrives while the offer is closed must not add moves. The same call after
        // the offer opens gives the reward, so the difference lies in the popup being open.
        MenuManager::OnMovesVideoWatched();  // not open: nothing
        EXPECT_FLOAT_EQ(LevelData::LimitAmount(), 0.f);
        setState(GameState::PreFailed);
        MenuManager::OnMovesVideoWatched();
        EXPECT_FLOAT_EQ(LevelData::LimitAmount(), c.moves);
        // Leaves the offer the same way as a purchase: popup closed, then the wait before play.
        EXPECT_EQ(state(), GameState::WaitAfterClose);
        EXPECT_TRUE(openPopups().empty());
    }
}

TEST_F(LevelMenuTest, TheVideoButtonWorksOnlyWhenAVideoCanBeShown) {
    enterLevel();
    setState(GameState::PreFailed);
    auto* video = popup("PreFailedBanner").findChild("Panel/WatchVideo")->getComponent<UiButton>();
    EXPECT_FALSE(video->interactable());
    // The popup is closed while the hook is set and then opened again, because the button's state
    // is expected to follow the hook on opening.
    popup("PreFailedBanner").setActive(false);

    int asked = 0;
    MenuManager::Hooks.watchVideoForMoves = [&] { ++asked; };
    popup("PreFailedBanner").setActive(true);
    EXPECT_TRUE(video->interactable());
    video->onClick.raise();
    // The press only asks for the video. Moves come later through OnMovesVideoWatched, so the
    // state must not change yet.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(state(), GameState::PreFailed) << "the offer waits for the video";
}

// ---- pause ------------------------------------------------------------------------------------------------

TEST_F(LevelMenuTest, ThePauseButtonPausesAndClosingThePauseMenuResumesPlayAfterASecond) {
    enterLevel();
    setState(GameState::Playing);
    Object* pause = engine->find("CanvasScore")->findChild("ScoreStrip/Pause");
    ASSERT_NE(pause, nullptr);
    // Both buttons go through the same steps. Each pass ends in Playing, which is where the next
    // one has to start.
    for (const char* closer : {"Panel/Continue", "Panel/Close"}) {
        SCOPED_TRACE(closer);
        pause->getComponent<UiButton>()->onClick.raise();
        EXPECT_EQ(state(), GameState::Pause);
        EXPECT_EQ(openPopups(), Names{"MenuPause"});
        popup("MenuPause").findChild(closer)->getComponent<UiButton>()->onClick.raise();
        EXPECT_EQ(state(), GameState::WaitAfterClose);
        EXPECT_TRUE(openPopups().empty());
        // Still waiting at 0.9 s and playing at 1.1 s, which puts the wait at about one second.
        runSeconds(0.9);
        EXPECT_EQ(state(), GameState::WaitAfterClose);
        runSeconds(0.2);
        EXPECT_EQ(state(), GameState::Playing);
    }
}

TEST_F(LevelMenuTest, TheSoundAndMusicSwitchesStoreTheirStateAndShowIt) {
    std::vector<std::pair<std::string, float>> mixer;
    // Each switch has two outlets: the mixer parameter recorded here and the volume services
    // recorded below. They use different values for off.
    MenuManager::Hooks.setMixerParameter = [&](const std::string& n, float v) { mixer.emplace_back(n, v); };
    std::vector<float> soundVolumes, musicVolumes;
    InitScript::services.setSoundVolume = [&](float v) { soundVolumes.push_back(v); };
    InitScript::services.setMusicVolume = [&](float v) { musicVolumes.push_back(v); };
    // The sound switch is stored as an int and the music switch as a float, so each has to be read
    // back with the matching getter.
    store->setInt(keys::Sound, 1);
    store->setFloat(keys::Music, 1.f);
    enterLevel();
    // Drops any volumes sent while the level was entered. Opening the menu comes after this, so
    // the exact lists below also show that opening sends none to the services.
    soundVolumes.clear();
    musicVolumes.clear();
    setState(GameState::Pause);
    Object& menu = popup("MenuPause");
    Object* soundOff = menu.findChild("Panel/SoundOn/Off");
    Object* musicOff = menu.findChild("Panel/MusicOn/Off");
    ASSERT_TRUE(soundOff && musicOff);
    EXPECT_FALSE(soundOff->activeSelf());
    EXPECT_FALSE(musicOff->activeSelf());
    ASSERT_FALSE(mixer.empty());
    EXPECT_EQ(mixer.back(), std::make_pair(std::string("soundVolume"), 1.f)) << "opening applies the stored switch";

    UiButton* sound = menu.findChild("Panel/SoundOn")->getComponent<UiButton>();
    sound->onClick.raise();
    EXPECT_TRUE(soundOff->activeSelf());
    EXPECT_EQ(store->getInt(keys::Sound, -1), 0);
    // Off is -80 for the mixer but 0 for the sound service; on is 1 for both.
    EXPECT_EQ(mixer.back().second, -80.f);
    sound->onClick.raise();
    EXPECT_FALSE(soundOff->activeSelf());
    EXPECT_EQ(store->getInt(keys::Sound, -1), 1);
    EXPECT_EQ(mixer.back().second, 1.f);
    // One call per press, in order: off, then on.
    EXPECT_EQ(soundVolumes, (std::vector<float>{0.f, 1.f}));

    menu.findChild("Panel/MusicOn")->getComponent<UiButton>()->onClick.raise();
    EXPECT_TRUE(musicOff->activeSelf());
    EXPECT_EQ(store->getFloat(keys::Music, -1.f), 0.f);
    EXPECT_EQ(musicVolumes, (std::vector<float>{0.f}));

    // Reopened, the menu shows what is stored.
    menu.findChild("Panel/Continue")->getComponent<UiButton>()->onClick.raise();
    // Changed in the store directly while the switch was last left on, so the Off mark can only
    // appear if the menu reads the store again on opening.
    store->setInt(keys::Sound, 0);
    // Lets the wait after closing finish before the next pause.
    runSeconds(1.1);
    setState(GameState::Pause);
    EXPECT_TRUE(soundOff->activeSelf());
    // Music was switched off by the press above and nothing has written it since, so it must still
    // show as off.
    EXPECT_TRUE(musicOff->activeSelf());
    EXPECT_EQ(mixer.back().second, -80.f);
}

}  // namespace
