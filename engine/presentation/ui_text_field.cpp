// The one-line text entry (UiTextField in engine/ui.h): typing focus, typed text, Backspace, Tab, Return,
// the length limit and the masked password.
#include <algorithm>

#include "engine/engine.h"
#include "engine/ui.h"

namespace wb {

namespace {

Ref<UiTextField>& typing() {
    static Ref<UiTextField> field;
    return field;
}

constexpr const char* kBullet = "\xE2\x80\xA2";
constexpr const char* kCaret = "|";

bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The object right under the canvas that holds `o` (a popup's root), or the canvas itself.
const Object* popupRootOf(const Object& o) {
    const Object* at = &o;
    while (at->parent() && !at->parent()->getComponent<Canvas>()) at = at->parent();
    return at;
}

// Overwrites the characters before they go, so a password leaves no copy in freed memory.
void overwrite(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = '\0';
    s.clear();
}

}  // namespace

std::size_t utf8Length(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return !continuation(static_cast<unsigned char>(c)); }));
}

UiTextField::~UiTextField() {
    wipe();
}

void UiTextField::wipe() {
    overwrite(value_);
}

UiTextField* UiTextField::typingField() {
    UiTextField* f = typing().get();
    return f && f->isActiveAndEnabled() ? f : nullptr;
}

bool UiTextField::isTyping() const {
    return typingField() == this;
}

void UiTextField::startTyping() {
    if (isTyping() || !interactable()) return;
    UiTextField* before = typingField();
    typing() = Ref<UiTextField>(*this);
    if (before) before->refresh();
    refresh();
}

void UiTextField::stopTyping() {
    if (!isTyping()) return;
    typing() = Ref<UiTextField>();
    refresh();
}

void UiTextField::setValue(const std::string& v) {
    std::string cut;
    if (password) cut.reserve(maxLength * 4);
    std::size_t n = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        if (!continuation(c) && ++n > maxLength) break;
        cut += v[i];
    }
    if (cut == value_) {
        overwrite(cut);
        return;
    }
    wipe();
    value_.swap(cut);
    refresh();
    onValueChanged.raise(value_);
}

void UiTextField::clear() {
    if (value_.empty()) return;
    wipe();
    refresh();
    onValueChanged.raise(value_);
}

void UiTextField::type(const std::string& typed) {
    // Room for the longest value without moving it, so a password is never copied to a new buffer.
    if (value_.capacity() < maxLength * 4) value_.reserve(maxLength * 4);
    std::size_t n = utf8Length(value_);
    bool changed = false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        if (c < 0x20 || c == 0x7F) continue;  // no control characters
        if (!continuation(c)) {
            if (n >= maxLength) break;
            ++n;
        } else if (value_.empty()) {
            continue;  // a stray continuation byte
        }
        value_ += typed[i];
        changed = true;
    }
    if (!changed) return;
    refresh();
    onValueChanged.raise(value_);
}

void UiTextField::erase() {
    if (value_.empty()) return;
    while (!value_.empty()) {
        const auto c = static_cast<unsigned char>(value_.back());
        value_.back() = '\0';
        value_.pop_back();
        if (!continuation(c)) break;
    }
    refresh();
    onValueChanged.raise(value_);
}

void UiTextField::typeNextField() {
    const Object* root = popupRootOf(object());
    std::vector<UiTextField*> fields;
    for (UiTextField* f : object().engine().findObjectsOfType<UiTextField>()) {
        if (f->isActiveAndEnabled() && f->interactable() && popupRootOf(f->object()) == root)
            fields.push_back(f);
    }
    auto at = std::find(fields.begin(), fields.end(), this);
    if (fields.size() < 2 || at == fields.end()) return;
    UiTextField* next = ++at == fields.end() ? fields.front() : *at;
    next->startTyping();
    UiFocus::moveTo(*next);
}

void UiTextField::refresh() {
    if (!text) return;
    const bool shownTyping = isTyping();
    std::string shown;
    if (password) {
        for (std::size_t i = utf8Length(value_); i > 0; --i) shown += kBullet;
    } else {
        shown = value_;
    }
    const bool placeholderShown = shown.empty() && !shownTyping && !placeholder.empty();
    if (placeholderShown) shown = placeholder;
    if (shownTyping) shown += kCaret;
    text->setText(std::move(shown));
    const Color c = placeholderShown ? placeholderColor : textColor;
    if (!(text->color() == c)) text->setColor(c);
}

void UiTextField::activate() {
    if (isTyping()) {
        onSubmit.raise();
    } else {
        startTyping();
    }
}

void UiTextField::onRelease(Vec2, bool over) {
    if (over) startTyping();
}

void UiTextField::onEnable() {
    refresh();
}

void UiTextField::onDisable() {
    UiSelectable::onDisable();
    if (typing().get() == this) typing() = Ref<UiTextField>();
}

void UiTextField::update() {
    UiSelectable::update();
    Input& in = object().engine().input();
    // A press anywhere else ends the typing; the focus ring moving onto the field starts it.
    if (in.pointerPressed() && !isPressed()) stopTyping();
    if (UiFocus::ringShown()) {
        if (UiFocus::focused() == this) {
            startTyping();
        } else {
            stopTyping();
        }
    }
    if (!isTyping()) {
        refresh();  // the placeholder or the masking may have been set since it was shown
        return;
    }
    if (!in.textTyped().empty()) {
        type(in.textTyped());
        in.consumeText();
    }
    if (in.keyPressed(Key::space)) in.consumeKey(Key::space);  // typed as text
    if (in.keyPressed(Key::backspace)) {
        in.consumeKey(Key::backspace);
        erase();
    }
    if (in.keyPressed(Key::tab)) {
        in.consumeKey(Key::tab);
        typeNextField();
        return;
    }
    if (in.keyPressed(Key::enter)) {
        in.consumeKey(Key::enter);
        in.consumeKey(Key::padA);
        Ref<UiTextField> self(*this);
        onSubmit.raise();
        if (!self) return;
    }
}

}  // namespace wb
