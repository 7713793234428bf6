#pragma once
// The interface: widgets in screen space, laid out in reference pixels of a 1080 x 1920 portrait screen that
// scale with the game's viewport (graphics.h).
//
// A `Canvas` on a root object holds an interface tree. Each object below it places itself with a
// `RectTransform` (an object without one fills its parent). Reference pixels have y up, origin at the
// canvas's lower-left corner, like the world. Objects are drawn depth first in child order (later children on
// top); canvases in `sortingOrder`, then creation order, all above the world's sprites. The transform's local
// scale scales an element's rectangle around its pivot (popups grow in and out that way); rotation is ignored.
//
// Popups are plain objects switched active and inactive. Only active, visible graphics with `raycastTarget`
// answer the pointer-over-interface test, and buttons, toggles, sliders and scroll views react only to the
// pointer over such a graphic of theirs (the graphic itself, or one on a child object).
#include <string>

#include "engine/component.h"
#include "engine/input.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/ref.h"

namespace wb {

inline constexpr Vec2 kReferenceResolution{1080.f, 1920.f};

class Canvas : public Component {
public:
    int sortingOrder = 0;  // higher canvases are drawn above lower ones and hit first
    // Screen pixels per reference pixel.
    float scale() const;
    uint64_t creationSerial() const { return serial_; }
    void awake() override;
    void onEnable() override;
    void onDisable() override;

private:
    uint64_t serial_ = 0;
};

class RectTransform : public Component {
public:
    // anchorMin/anchorMax: the corners of the anchor box as fractions of the parent's rectangle;
    // pivot: the point of this rectangle (fractions of its size) that `position` places;
    // position: the pivot's offset from the anchor box's pivot point, in reference pixels;
    // size: added to the anchor box's size (with equal anchors it is simply the size).
    Vec2 anchorMin() const { return anchorMin_; }
    Vec2 anchorMax() const { return anchorMax_; }
    Vec2 pivot() const { return pivot_; }
    Vec2 position() const { return position_; }
    Vec2 size() const { return size_; }
    void setAnchors(Vec2 min, Vec2 max);
    void setAnchor(Vec2 both) { setAnchors(both, both); }
    void setPivot(Vec2 p);
    void setPosition(Vec2 p);
    void setSize(Vec2 s);
    // Stretches over the whole parent, inset by `inset` reference pixels on every side.
    void stretch(float inset = 0.f);
    // Descendants are clipped to this rectangle (scroll views set it).
    bool clipChildren = false;
    // When not negative: the rectangles of everything under this element (its descendants', whatever is
    // shown or hidden among them) stay inside its own rectangle grown by this many of its reference pixels
    // on each side. Drawing then passes over the whole branch while that grown rectangle is out of sight
    // (a long scroll view's items), instead of looking at each of its elements every frame.
    float drawnWithin = -1.f;

    // This rectangle in the canvas's reference pixels (lower-left corner, y up), scales applied.
    Rect rect() const;
    // The same in screen pixels (top-left corner, y down).
    Rect screenRect() const;
    // The rectangle inside a given parent rectangle (reference pixels); the layout pass uses it.
    Rect rectIn(const Rect& parent, Vec2 scale) const;

private:
    Vec2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vec2 position_{}, size_{100.f, 100.f};
};

// Something drawn in the interface.
class UiGraphic : public Component {
public:
    Color color() const { return color_; }
    void setColor(Color c);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool raycastTarget = true;  // answers the pointer test and blocks what lies below

    // Drawn colour: `color` times the look a widget gives it (pressed, disabled).
    Color drawColor() const;
    void setWidgetTint(Color tint);  // widgets only

    void onEnable() override;
    void onDisable() override;

private:
    Color color_ = Color::white();
    Color widgetTint_ = Color::white();
    bool visible_ = true;
};

enum class FillMethod { none, horizontal, vertical, radial };

class UiImage : public UiGraphic {
public:
    UiImage() = default;
    explicit UiImage(std::string sprite) : sprite_(std::move(sprite)) {}
    // Art name as for sprites; empty draws a solid rectangle in the colour.
    const std::string& sprite() const { return sprite_; }
    void setSprite(std::string name);
    // Fill: horizontal from the left, vertical from the bottom, radial clockwise from the top (drawn as a
    // fan of wedges). fillAmount 0..1.
    FillMethod fillMethod() const { return fillMethod_; }
    void setFillMethod(FillMethod m);
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float a);
    bool preserveAspect = false;  // fit the art's aspect inside the rectangle

private:
    std::string sprite_;
    FillMethod fillMethod_ = FillMethod::none;
    float fillAmount_ = 1.f;
};

enum class TextAlign { left, center, right };
enum class TextVAlign { top, middle, bottom };

// A text in DejaVu Sans (regular or bold; a text with letters it lacks, such as Japanese, in the CJK
// fallback face). Its pixels are made again only when the text, size, boldness or outline change; colours
// are applied when drawing.
class UiText : public UiGraphic {
public:
    UiText() { raycastTarget = false; }
    explicit UiText(std::string text) : UiText() { text_ = std::move(text); }
    const std::string& text() const { return text_; }
    void setText(std::string t);
    float fontSize() const { return fontSize_; }  // reference pixels
    void setFontSize(float s);
    bool bold() const { return bold_; }
    void setBold(bool b);
    float outlineWidth() const { return outlineWidth_; }  // reference pixels, 0 for none
    void setOutline(float width, Color color);
    Color outlineColor() const { return outlineColor_; }
    TextAlign align() const { return align_; }
    TextVAlign verticalAlign() const { return valign_; }
    void setAlign(TextAlign h, TextVAlign v = TextVAlign::middle);
    bool wrap = true;  // break lines at the rectangle's width
    // Drawn smaller (down to under half its size) when its lines would leave the rectangle, so that a
    // longer translation stays inside its button or panel.
    bool shrinkToFit = true;

private:
    std::string text_;
    float fontSize_ = 48.f;
    bool bold_ = false;
    float outlineWidth_ = 0.f;
    Color outlineColor_ = Color::black();
    TextAlign align_ = TextAlign::center;
    TextVAlign valign_ = TextVAlign::middle;
};

// Common pointer handling of buttons, toggles and sliders: pressed when the pointer goes down over one of
// its graphics; `interactable` off ignores the pointer and shows the disabled look.
class UiSelectable : public Component {
public:
    UiSelectable() = default;
    UiSelectable(const UiSelectable& o) : Component(o), interactable_(o.interactable_) {}
    bool interactable() const { return interactable_; }
    void setInteractable(bool on);
    bool isPressed() const { return pressed_; }
    // What a click does, without the pointer (the focused widget pressed by Return or the A button).
    virtual void activate() {}
    Color pressedTint = Color::rgb(200, 200, 200);
    Color disabledTint = Color::rgb(160, 160, 160, 200);

    void update() override;
    void onDisable() override;

protected:
    virtual void onPress(Vec2 /*screen*/) {}
    virtual void onDrag(Vec2 /*screen*/) {}
    // `over`: the pointer is released over this widget.
    virtual void onRelease(Vec2 /*screen*/, bool /*over*/) {}
    void applyTint();

private:
    bool interactable_ = true;
    bool pressed_ = false;
};

class UiButton : public UiSelectable {
public:
    UiButton() = default;
    UiButton(const UiButton& o) : UiSelectable(o) {}
    // Raised once for a press and a release both over the button (not after a scroll view took the drag).
    Event<> onClick;
    void activate() override { onClick.raise(); }

protected:
    void onRelease(Vec2 screen, bool over) override;
};

class UiToggle : public UiSelectable {
public:
    UiToggle() = default;
    UiToggle(const UiToggle& o) : UiSelectable(o), checkmark(o.checkmark), isOn_(o.isOn_) {}
    bool isOn() const { return isOn_; }
    // Sets the state; raises onValueChanged when it changes and `notify` is set.
    void setIsOn(bool on, bool notify = true);
    Event<bool> onValueChanged;
    Ref<Object> checkmark;  // shown while on
    void activate() override { setIsOn(!isOn_); }

    void onEnable() override;

protected:
    void onRelease(Vec2 screen, bool over) override;

private:
    bool isOn_ = false;
};

class UiSlider : public UiSelectable {
public:
    UiSlider() = default;
    UiSlider(const UiSlider& o) : UiSelectable(o), fill(o.fill), handle(o.handle), value_(o.value_) {}
    float value() const { return value_; }
    void setValue(float v, bool notify = true);  // clamped to 0..1
    Event<float> onValueChanged;
    Ref<RectTransform> fill;    // its right anchor follows the value
    Ref<RectTransform> handle;  // its anchors' x follow the value

    void onEnable() override;

protected:
    void onPress(Vec2 screen) override;
    void onDrag(Vec2 screen) override;

private:
    void setFromPointer(Vec2 screen);
    void layout();
    float value_ = 0.f;
};

// A one-line text entry. It shows its value through `text` (a UiText, usually on a child), masked as
// bullets when `password` is set, with a caret while it types; `placeholder` is shown in `placeholderColor`
// while it is empty and not typing.
//
// One field types at a time (typingField()). A field starts typing when it is clicked, when the keyboard
// focus ring moves onto it, or when Return (the A button) presses it; a pointer press elsewhere, the ring
// moving to another widget, or its object going inactive stops it. While it types it takes the frame's typed
// text (Input::textTyped: control characters are dropped, at most `maxLength` characters are kept), Backspace
// removes one whole character, Tab moves the typing (and the ring, when shown) to the next field of the same
// popup, and Return raises onSubmit. Keys it used are taken from the frame's input.
//
// A password's value is overwritten when cleared or destroyed and is never put into `text`.
class UiTextField : public UiSelectable {
public:
    UiTextField() = default;
    UiTextField(const UiTextField& o)
        : UiSelectable(o), text(o.text), placeholder(o.placeholder), placeholderColor(o.placeholderColor),
          textColor(o.textColor), maxLength(o.maxLength), password(o.password) {}
    ~UiTextField() override;

    Ref<UiText> text;
    std::string placeholder;
    Color placeholderColor = Color::rgb(140, 130, 160);
    Color textColor = Color::rgb(40, 30, 70);
    std::size_t maxLength = 64;  // characters (UTF-8 code points)
    bool password = false;

    const std::string& value() const { return value_; }
    // Sets the value, cut to maxLength characters; raises onValueChanged when it changes.
    void setValue(const std::string& v);
    // Empties the field, overwriting what it held.
    void clear();
    bool isTyping() const;
    // Makes this the typing field.
    void startTyping();
    void stopTyping();
    // The field that types now, or nullptr.
    static UiTextField* typingField();

    Event<> onSubmit;                          // Return while typing
    Event<const std::string&> onValueChanged;  // typed, erased or set

    // Return on the focus ring: starts typing, or submits when it already types.
    void activate() override;
    void onEnable() override;
    void update() override;
    void onDisable() override;

protected:
    void onRelease(Vec2 screen, bool over) override;

private:
    void type(const std::string& typed);
    void erase();
    void typeNextField();
    void refresh();
    void wipe();
    std::string value_;
};

// Characters (UTF-8 code points) in `s`.
std::size_t utf8Length(const std::string& s);

// A viewport (this object's rectangle, clipping its children) over a larger `content` rectangle that the
// pointer drags; the content is clamped so that it always covers the viewport.
class UiScrollView : public Component {
public:
    UiScrollView() = default;
    UiScrollView(const UiScrollView& o)
        : Component(o), horizontal(o.horizontal), vertical(o.vertical), content(o.content) {}
    bool horizontal = false;
    bool vertical = true;
    Ref<RectTransform> content;
    // Reference pixels the pointer must move before the drag counts as a scroll (buttons then don't click).
    float dragThreshold = 20.f;
    bool dragging() const { return dragging_; }
    // Normalised position of the content: 0 = at its left/bottom end, 1 = right/top end.
    Vec2 normalizedPosition() const;

    void awake() override;
    void update() override;
    void onDisable() override;
    // Moves the content back inside its limits.
    void clamp();

private:
    bool tracking_ = false, dragging_ = false;
    Vec2 pressScreen_{}, startContent_{};
};

// Keyboard and gamepad focus. The arrows (and the d-pad, and the left stick pushed past half way) move a
// focus among the interactive widgets of the topmost layer of the interface, Return (and the A button)
// presses the focused one, and a ring is drawn round it. The topmost layer is what is drawn after the last
// hit-testable graphic that covers the whole viewport (a popup's dimmed backdrop): every popup built that
// way can be used from the keyboard with no code of its own. With no such popup open, the screen's own
// widgets take the focus only while screen navigation is on (off at first: the arrows then belong to the
// scene, to aim or to scroll).
//
// The first arrow press shows the ring on the largest widget (the first drawn of that size); a later one
// moves it to the nearest widget that way, scrolling a scroll view to show it. Once keys have been used, a
// popup that opens gets the ring at once; a pointer press hides it. Keys the focus acts on are taken from
// the frame's input (Input::consumeKey).
class UiFocus {
public:
    // The engine calls this once a frame, when the frame's input events have been applied.
    static void update(Input& input);
    static UiSelectable* focused();
    static bool ringShown();
    // Whether a screen without a popup over it is walked by keys.
    static void setScreenNavigation(bool on);
    static bool screenNavigation();
    // Forgets the focus and the keyboard use (a new engine, tests).
    static void reset();
    // Moves the ring, where it is shown, to `w` (a text field's Tab).
    static void moveTo(UiSelectable& w);
    // The ring's colour and thickness in reference pixels.
    static constexpr Color kRingColor = Color::rgb(255, 214, 40);
    static constexpr float kRingWidth = 9.f;
};

// The topmost active, visible, hit-testable graphic at a screen position, or nullptr.
UiGraphic* raycastUi(Vec2 screenPos);
bool isPointerOverUi(Vec2 screenPos);
// The pointer of the current engine's input is over the interface.
bool pointerOverUi();

}  // namespace wb
