#pragma once
// Small behaviours of the level's popups and banners.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui.h"
#include "game/level/level_cards.h"

namespace wb {

// On the pause menu: closing it (hiding it, not leaving the scene) resumes play through WaitAfterClose.
class MenuPause : public Component {
  public:
    void onDisable() override;
};

// On the tutorial popup. Its pages are the level cards (content/cards.json, game/level/level_cards.h): when
// it opens, the level being played picks the page of its card. On a level without a card (or a page that
// is missing) play goes on (Playing) and the popup hides itself on its first frame. The game opens it on
// every level that has a card (opensOnLevel).
class Tutorial : public Component {
  public:
    Tutorial() = default;
    Tutorial(const Tutorial& o)
        : Component(o), label(o.label), picture(o.picture), labels(o.labels), pictures(o.pictures) {}

    Ref<UiText> label;
    Ref<UiImage> picture;
    std::vector<std::string> labels;    // page texts
    std::vector<std::string> pictures;  // page art names ("" for none)

    // The level of each page, set with the pages from the cards (useCards).
    static inline std::vector<int> pageLevels;
    // The cards as the pages of every tutorial popup: their texts and pictures on `t`, their levels here.
    static void useCards(Tutorial& t, const std::vector<LevelCard>& cards);
    // The page of a level, or -1 when the level has no card.
    static int pageOfLevel(int level);
    // Whether the game shows the tutorial when the level starts: a level with a card.
    static bool opensOnLevel(int level);

    void onEnable() override;
    void update() override;

  private:
    bool hide_ = false;
};

// A banner that grows in when it opens and ends on its own after `seconds`, or at once when its "Skip"
// button is pressed. `onEnd` is called once per opening (the goal banner sets Tutorial through
// PreTutorial::Stop, the win banner opens the win menu); `onOpen` refreshes the banner's texts.
class TimedBanner : public Component {
  public:
    TimedBanner() = default;
    TimedBanner(const TimedBanner& o) : Component(o), seconds(o.seconds), onOpen(o.onOpen), onEnd(o.onEnd) {}

    float seconds = 2.f;
    std::function<void(Object& banner)> onOpen;
    std::function<void(Object& banner)> onEnd;

    void onEnable() override;
    // Ends the banner now (once per opening).
    void finish();

  private:
    Routine run();
    bool ended_ = false;
};

// Calls `refresh` whenever its object becomes active (texts that depend on prices, gems or the level).
class OnOpen : public Component {
  public:
    OnOpen() = default;
    OnOpen(const OnOpen& o) : Component(o), refresh(o.refresh) {}
    std::function<void(Object& popup)> refresh;
    void onEnable() override {
        if (refresh) refresh(object());
    }
};

// On "MenuLevelError": on the first frames of a level, opens the popup with the message of a level that
// could not be built (MenuHooks::levelLoadError).
class LevelErrorWatch : public Component {
  public:
    LevelErrorWatch() = default;
    LevelErrorWatch(const LevelErrorWatch& o) : Component(o), popup(o.popup), text(o.text) {}
    Ref<Object> popup;
    Ref<UiText> text;
    void update() override;

  private:
    bool done_ = false;
};

// The goal text of the level banner: "Free 3 creatures", "Clear the top row", "Free the wheel".
std::string goalText();

}  // namespace wb
