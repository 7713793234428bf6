#pragma once
// Small behaviours of the level's popups and banners.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace wb {

// On the pause menu: closing it (hiding it, not leaving the scene) resumes play through WaitAfterClose.
class MenuPause : public Component {
  public:
    void onDisable() override;
};

// On the tutorial popup. When it opens, the level being played picks the page: each teaching level
// (17 to 30) the page of the one thing it brings; levels 1 to 8 page L - 1; levels 11, 15 and 41 pages 8,
// 9 and 12. On any other level (or a page that is missing) play goes on (Playing) and the popup hides
// itself on its first frame. The game opens it on level 1 and on the teaching levels (opensOnLevel).
class Tutorial : public Component {
  public:
    Tutorial() = default;
    Tutorial(const Tutorial& o)
        : Component(o), label(o.label), picture(o.picture), labels(o.labels), pictures(o.pictures) {}

    Ref<UiText> label;
    Ref<UiImage> picture;
    std::vector<std::string> labels;    // page texts
    std::vector<std::string> pictures;  // page art names ("" for none)

    // The page of a level, or -1 when the level has no tutorial.
    static int pageOfLevel(int level);
    // Whether the game shows the tutorial when the level starts: level 1 and the teaching levels.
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
