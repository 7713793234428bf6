#include "game/ui/ui_kit.h"

#include <algorithm>

#include "game/shared/popup_keys.h"

namespace wb::ui {

namespace {
// The panel art is 480 x 560: the title band spans y 9..90 from its top, the inner area y 112..512.
constexpr float kArtHeight = 560.f;
constexpr float kBandCentre = 50.f;
constexpr float kInnerTop = 112.f, kInnerBottom = 512.f;
}  // namespace

Object& element(Object& parent, std::string name, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    Object& o = parent.engine().createObject(std::move(name), &parent);
    auto& rt = o.addComponent<RectTransform>();
    rt.setAnchor(anchor);
    rt.setPivot(pivot);
    rt.setPosition(position);
    rt.setSize(size);
    return o;
}

// Using the anchor as the pivot makes an element sit inside its parent at that point: with {0,
// 0.5} its left edge, not its centre, lies on the parent's left edge.
Object& element(Object& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size) {
    return element(parent, std::move(name), anchor, anchor, position, size);
}

Object& centred(Object& parent, std::string name, Vec2 position, Vec2 size) {
    return element(parent, std::move(name), {0.5f, 0.5f}, position, size);
}

UiText& label(Object& parent, std::string name, std::string text, Vec2 position, Vec2 size, float fontSize,
              Color color, Color outline, float outlineWidth) {
    Object& o = centred(parent, std::move(name), position, size);
    auto& t = o.addComponent<UiText>(std::move(text));
    t.setFontSize(fontSize);
    t.setBold(true);
    t.setColor(color);
    if (outlineWidth > 0.f) t.setOutline(outlineWidth, outline);
    return t;
}

UiImage& image(Object& parent, std::string name, std::string art, Vec2 position, Vec2 size) {
    Object& o = centred(parent, std::move(name), position, size);
    auto& img = o.addComponent<UiImage>(std::move(art));
    img.preserveAspect = true;
    // Decoration must not catch the pointer: an icon laid over a button would otherwise take the
    // press meant for the button.
    img.raycastTarget = false;
    return img;
}

UiButton& button(Object& parent, std::string name, std::string art, std::string caption, Vec2 position,
                 Vec2 size, std::function<void()> onClick, float fontSize) {
    Object& o = centred(parent, std::move(name), position, size);
    o.addComponent<UiImage>(std::move(art));
    auto& b = o.addComponent<UiButton>();
    // An empty function is not added, so a button may be built first and get its handler later, as
    // audioSwitch does.
    if (onClick) b.onClick.add(std::move(onClick));
    // The caption sits a little above the centre: the art's lower lip is darker.
    label(o, "Text", std::move(caption), {0.f, size.y * 0.04f}, {size.x * 0.9f, size.y * 0.8f}, fontSize);
    return b;
}

UiButton& iconButton(Object& parent, std::string name, std::string art, Vec2 position, float size,
                     std::function<void()> onClick) {
    Object& o = centred(parent, std::move(name), position, {size, size});
    auto& img = o.addComponent<UiImage>(std::move(art));
    img.preserveAspect = true;
    auto& b = o.addComponent<UiButton>();
    if (onClick) b.onClick.add(std::move(onClick));
    return b;
}

UiTextField& textField(Object& parent, std::string name, std::string placeholder, Vec2 position, Vec2 size,
                       bool password, float fontSize) {
    Object& o = centred(parent, std::move(name), position, size);
    o.addComponent<UiImage>().setColor(Color::rgb(255, 255, 255, 235));
    auto& f = o.addComponent<UiTextField>();
    f.placeholder = std::move(placeholder);
    f.password = password;
    f.textColor = kBody;
    // The text is inset by 24 at each side and 8 above and below: a 600 x 90 field leaves 552 x 74
    // for it. The outline width of 0 makes label() skip the outline.
    UiText& t = label(o, "Text", "", {0.f, 0.f}, {size.x - 48.f, size.y - 16.f}, fontSize, kBody, kCaptionOutline, 0.f);
    t.setBold(false);
    t.setAlign(TextAlign::left);
    t.wrap = false;
    f.text = &t;
    return f;
}

UiToggle& checkBox(Object& parent, std::string name, std::string caption, Vec2 position, Vec2 size,
                   float fontSize) {
    Object& o = centred(parent, std::move(name), position, size);
    // The whole row answers the pointer; the box sits at its left end.
    o.addComponent<UiImage>().setColor(Color::rgb(255, 255, 255, 0));
    auto& t = o.addComponent<UiToggle>();
    const float box = size.y;
    Object& frame = element(o, "Box", {0.f, 0.5f}, {0.f, 0.5f}, {0.f, 0.f}, {box, box});
    frame.addComponent<UiImage>().setColor(Color::rgb(255, 255, 255, 235));
    t.checkmark = &image(frame, "Check", "icon_check", {0.f, 0.f}, {box * 0.8f, box * 0.8f}).object();
    // The shift by half a box centres the caption in the space right of the box. In a 600 x 60 row
    // the box covers x -300..-240 and the text, 516 wide around 30, covers -228..288: a gap of 12
    // at both ends.
    UiText& text = label(o, "Text", std::move(caption), {box * 0.5f, 0.f}, {size.x - box - 24.f, size.y},
                         fontSize, kBody, kCaptionOutline, 0.f);
    text.setAlign(TextAlign::left);
    return t;
}

Object& popupRoot(Object& canvas, std::string name, Color backdrop) {
    Object& o = canvas.engine().createObject(std::move(name), &canvas);
    // Closed from the start: its behaviours wake when it first opens, not while it is being built.
    o.setActive(false);
    o.addComponent<RectTransform>().stretch();
    o.addComponent<PopupKeys>();  // it owns the keys while open; its builder says what they do
    Object& dim = canvas.engine().createObject("Backdrop", &o);
    dim.addComponent<RectTransform>().stretch();
    dim.addComponent<UiImage>().setColor(backdrop);
    return o;
}

Object& panel(Object& popup, Vec2 size, std::string title, Vec2 offset) {
    Object& p = centred(popup, "Panel", offset, size);
    p.addComponent<UiImage>("panel");
    const float bandY = size.y * 0.5f - size.y * kBandCentre / kArtHeight;
    // One line: long titles get a smaller font so they do not wrap (a bold glyph is about 0.68 of the font size wide).
    const float width = size.x * 0.8f;
    // The font is the smaller of 7.2% of the height and the size at which the title fills the
    // width. On an 860 x 1000 panel, "Lives" is held at 72, while a title of 20 characters gets
    // 688 / 13.6, about 50. The max() avoids dividing by zero for an empty title. The length has
    // to be read here, before the title is moved into the label.
    const float font = std::min(size.y * 0.072f, width / (0.68f * static_cast<float>(std::max<size_t>(title.size(), 1))));
    label(p, "Title", std::move(title), {0.f, bandY}, {width, size.y * 0.13f}, font, kTitle, kTitleOutline, 5.f);
    return p;
}

// Gives y from the panel's centre: for a height of 1000 the inner area starts at 500 - 200 = 300
// and ends at about 500 - 914 = -414.
float contentTop(float h) {
    return h * 0.5f - h * kInnerTop / kArtHeight;
}
float contentBottom(float h) {
    return h * 0.5f - h * kInnerBottom / kArtHeight;
}

// The button overlaps the corner on purpose of the 0.35 factor: its centre lies 42 inside both
// edges and its half size is 60, so it sticks out by 18. On an 860 x 1000 panel the centre is at
// {388, 458}.
UiButton& closeButton(Object& p, Vec2 panelSize, std::function<void()> onClick) {
    const float s = 120.f;
    return iconButton(p, "Close", "icon_close", {panelSize.x * 0.5f - s * 0.35f, panelSize.y * 0.5f - s * 0.35f}, s,
                      std::move(onClick));
}

}  // namespace wb::ui
