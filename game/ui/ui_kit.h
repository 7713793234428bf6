#pragma once
// Building blocks of the game's interface screens, in reference pixels (engine/ui.h): placed rectangles,
// outlined texts, art buttons with captions, round icon buttons, dimmed popup roots and the cream panel
// with its violet title band. One look for every popup.
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/ui.h"

namespace wb::ui {

// Colours of the interface.
inline constexpr Color kTitle = Color::white();
inline constexpr Color kTitleOutline = Color::rgb(60, 30, 120);
inline constexpr Color kBody = Color::rgb(80, 46, 140);  // text on the cream panel
inline constexpr Color kCaptionOutline = Color::rgb(30, 30, 50, 220);
inline constexpr Color kWarning = Color::rgb(220, 40, 60);
inline constexpr Color kBackdrop = Color::rgb(10, 6, 30, 150);

// An object with a RectTransform under `parent`, its pivot at `anchor` when `pivot` is left out.
Object& element(Object& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size);
Object& element(Object& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
// A centred element: `position` is the offset of its centre from the parent's centre.
Object& centred(Object& parent, std::string name, Vec2 position, Vec2 size);

// A bold text with an outline, centred in its rectangle.
UiText& label(Object& parent, std::string name, std::string text, Vec2 position, Vec2 size, float fontSize,
              Color color = kTitle, Color outline = kCaptionOutline, float outlineWidth = 4.f);
UiImage& image(Object& parent, std::string name, std::string art, Vec2 position, Vec2 size);

// A button drawn with `art` ("button", "button_red", "button_blue") and a white caption (child "Text").
UiButton& button(Object& parent, std::string name, std::string art, std::string caption, Vec2 position,
                 Vec2 size, std::function<void()> onClick, float fontSize = 60.f);
// A round icon button ("icon_close", "icon_pause" ...).
UiButton& iconButton(Object& parent, std::string name, std::string art, Vec2 position, float size,
                     std::function<void()> onClick);

// A one-line text entry: a white box with its text (child "Text") at the left, `placeholder` shown while
// it is empty. `password` shows bullets.
UiTextField& textField(Object& parent, std::string name, std::string placeholder, Vec2 position, Vec2 size,
                       bool password = false, float fontSize = 48.f);
// A check box (a toggle showing "icon_check" while on) with its caption to the right, `size` wide in all.
UiToggle& checkBox(Object& parent, std::string name, std::string caption, Vec2 position, Vec2 size,
                   float fontSize = 42.f);

// A popup root under `canvas`: fills the screen with a dimmed, hit-testable backdrop (child "Backdrop"),
// so a tap anywhere while it is open lands on the interface and never shoots. It is made inactive.
Object& popupRoot(Object& canvas, std::string name, Color backdrop = kBackdrop);
// The cream panel (child "Panel") centred in `popup`, with `title` in its violet band. Returns the panel;
// place its content with `centred` (y up from the panel's centre). contentTop()/contentBottom() give the
// limits of the inner area for a panel of height h.
Object& panel(Object& popup, Vec2 size, std::string title, Vec2 offset = {0.f, 0.f});
float contentTop(float panelHeight);
float contentBottom(float panelHeight);
// The close button in the panel's upper right corner.
UiButton& closeButton(Object& panel, Vec2 panelSize, std::function<void()> onClick);

}  // namespace wb::ui
