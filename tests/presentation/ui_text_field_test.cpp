// One-line text entry: which field types, what typing, Backspace and the length limit leave, the masked
// password, Tab and Return, and use by keys alone through the focus ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation_support.h"

using namespace wb;

namespace {

// Notes what typed text and keys were left for the scene when the frame's updates reached it.
class TypingWatcher : public Component {
public:
    // Grows over the whole test, as nothing empties it or keys between steps; an expectation on
    // either covers every frame since the scene was made.
    std::string typed;
    std::vector<Key> keys;
    void update() override {
        Input& in = object().engine().input();
        typed += in.textTyped();
        // Arrow keys are not noted, so moving the focus ring up or down leaves keys unchanged.
        for (Key k : {Key::enter, Key::tab, Key::backspace, Key::space}) {
            if (in.keyPressed(k)) keys.push_back(k);
        }
    }
};

// Each test starts with a fresh scene. The helpers queue input and then run frames themselves, so
// a test can read the outcome as soon as a helper returns.
class TextFieldTest : public wbtest::PresentationTest {
protected:
    TextFieldTest() : PresentationTest(540, 960) {
        // Focus is reached through static calls and does not belong to this engine, so it is
        // cleared both here and in the destructor; otherwise a ring left by one test could decide
        // where the next one starts.
        UiFocus::reset();
        canvas = &engine.createObject("Canvas");
        canvas->addComponent<Canvas>();
        // A popup with a dimmed backdrop: two fields and a button under them.
        popup = &element(*canvas, "Popup", {540.f, 960.f}, {1080.f, 1920.f});
        popup->addComponent<UiImage>().setColor(Color::rgb(0, 0, 0, 120));
        // Heights grow upwards: Name at 1200, Password at 1000 and OK at 700 give the order in
        // which the down key visits them. The keys-only test depends on it.
        name = &field(*popup, "Name", {540.f, 1200.f});
        secret = &field(*popup, "Password", {540.f, 1000.f});
        secret->password = true;
        secret->placeholder = "Password";
        Object& ok = element(*popup, "OK", {540.f, 700.f}, {300.f, 120.f});
        ok.addComponent<UiImage>();
        ok.addComponent<UiButton>().onClick.add([this] { ++okClicks; });
        // A field of another screen, beside the popup's in creation order but not in the popup.
        Object& other = engine.createObject("Other");
        other.addComponent<Canvas>().sortingOrder = -1;
        elsewhere = &field(other, "Elsewhere", {540.f, 200.f});
        // Made last, so it sees only what the fields left.
        watcher = &engine.createObject("Watcher").addComponent<TypingWatcher>();
        name->onSubmit.add([this] { submits.push_back("Name"); });
        secret->onSubmit.add([this] { submits.push_back("Password"); });
        // This frame lets the widgets update once before the test body, which may read the shown
        // text straight away, as the placeholder test does.
        frames(1);
    }
    ~TextFieldTest() override { UiFocus::reset(); }

    // The centre is given in canvas units from the bottom left corner, whatever the parent.
    // Directly under a canvas it is used as it is; deeper down the anchor is the parent's middle,
    // so 540, 960 is taken off: Name at 540, 1200 is placed at 0, 240. This holds only for a
    // parent centred at 540, 960, as the popup is.
    Object& element(Object& parent, const char* n, Vec2 centre, Vec2 size) {
        Object& o = engine.createObject(n, &parent);
        auto& rt = o.addComponent<RectTransform>();
        const bool top = parent.getComponent<Canvas>() != nullptr;
        rt.setAnchor(top ? Vec2{0.f, 0.f} : Vec2{0.5f, 0.5f});
        rt.setPosition(top ? centre : centre - Vec2{540.f, 960.f});
        rt.setSize(size);
        return o;
    }
    UiTextField& field(Object& parent, const char* n, Vec2 centre) {
        Object& o = element(parent, n, centre, {700.f, 120.f});
        o.addComponent<UiImage>();
        auto& f = o.addComponent<UiTextField>();
        Object& t = engine.createObject("Text", &o);
        t.addComponent<RectTransform>().stretch();
        f.text = &t.addComponent<UiText>();
        // The expected values of the length cases are worked out for this limit of eight.
        f.maxLength = 8;
        return f;
    }
    // The centre of a widget in screen pixels.
    Vec2 centreOf(UiSelectable& w) {
        const Rect r = w.object().getComponent<RectTransform>()->screenRect();
        return {r.x + r.w / 2.f, r.y + r.h / 2.f};
    }
    // Press and release fall in separate frames, so the widgets meet them as two steps.
    void click(Vec2 at) {
        move(at);
        press(at);
        frames(1);
        release(at);
        frames(1);
    }
    // The whole string travels in one event, so a field may receive several characters, some of
    // more than one byte, in a single frame.
    void typeText(const std::string& t) {
        InputEvent e{InputEvent::Type::text};
        e.text = t;
        engine.input().queue(e);
        frames(1);
    }
    // The key is let go in a frame of its own, so calling this twice with one key makes two
    // presses and not one long hold.
    void key(Key k) {
        engine.input().queue({InputEvent::Type::keyDown, {}, k});
        frames(1);
        engine.input().queue({InputEvent::Type::keyUp, {}, k});
        frames(1);
    }
    std::string shown(UiTextField& f) { return f.text->text(); }

    Object* canvas = nullptr;
    Object* popup = nullptr;
    UiTextField* name = nullptr;
    UiTextField* secret = nullptr;
    UiTextField* elsewhere = nullptr;
    TypingWatcher* watcher = nullptr;
    std::vector<std::string> submits;
    int okClicks = 0;
};

TEST_F(TextFieldTest, TypingBackspaceAndTheLengthLimit) {
    // One step of input; if both members are set, Backspace goes before the text.
    struct Input {
        bool backspace;
        std::string text;
    };
    struct Case {
        const char* what;
        std::vector<Input> input;
        std::string value;
    };
    // Expected values count whole characters. In the second case the accented letter takes two
    // bytes and one Backspace removes both, leaving "an" before the last "a". In the fifth, six
    // such letters and "xy" make eight characters in fourteen bytes, and "z" is dropped. In the
    // last, "ghij" adds just "gh", Backspace takes the "h", and "Z" fills the freed place.
    const Case cases[] = {
        {"plain typing, in pieces", {{false, "an"}, {false, "a"}}, "ana"},
        {"backspace removes one whole character", {{false, "an\xC3\xA9"}, {true, ""}, {false, "a"}}, "ana"},
        {"backspace on an empty field does nothing", {{true, ""}, {false, "b"}}, "b"},
        {"control characters are dropped", {{false, "a\tb\nc\x7F"}}, "abc"},
        {"the limit counts characters, not bytes",
         {{false, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyz"}},
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xy"},
        {"typing stops at the limit",
         {{false, "abcdef"}, {false, "ghij"}, {true, ""}, {false, "Z"}},
         "abcdefgZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one field, so the value left by the previous case must go first.
        name->clear();
        click(centreOf(*name));
        ASSERT_TRUE(name->isTyping());
        for (const Input& i : c.input) {
            if (i.backspace) key(Key::backspace);
            if (!i.text.empty()) typeText(i.text);
        }
        EXPECT_EQ(name->value(), c.value);
        EXPECT_EQ(shown(*name), c.value + "|") << "the value with the caret";
    }
    // Checked after the loop, this covers all the cases together, including the Backspace pressed
    // on an empty field.
    EXPECT_TRUE(watcher->typed.empty()) << "typed text goes to the field alone";
    EXPECT_TRUE(watcher->keys.empty());
    // Set from code, the value is cut the same way.
    name->setValue("0123456789");
    // Ten characters are cut to the first eight.
    EXPECT_EQ(name->value(), "01234567");
}

TEST_F(TextFieldTest, APasswordIsShownAsBulletsAndTheEmptyFieldShowsItsPlaceholder) {
    EXPECT_EQ(shown(*secret), "Password");
    EXPECT_EQ(secret->text->color(), secret->placeholderColor);
    click(centreOf(*secret));
    EXPECT_EQ(shown(*secret), "|") << "typing: no placeholder";
    typeText("s3cr\xC3\xA9t");
    EXPECT_EQ(secret->value(), "s3cr\xC3\xA9t");
    // Six bullets of three bytes each: the mask has one per character, though the typed value
    // takes seven bytes.
    EXPECT_EQ(shown(*secret), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2|");
    EXPECT_EQ(secret->text->color(), secret->textColor);
    secret->clear();
    EXPECT_EQ(secret->value(), "");
}

TEST_F(TextFieldTest, ThePointerChoosesTheTypingFieldAndAPressElsewhereEndsIt) {
    click(centreOf(*name));
    typeText("ana");
    click(centreOf(*secret));
    EXPECT_FALSE(name->isTyping());
    EXPECT_EQ(shown(*name), "ana") << "no caret once it stops";
    typeText("pw");
    EXPECT_EQ(name->value(), "ana");
    EXPECT_EQ(secret->value(), "pw");

    click({20.f, 20.f});  // the backdrop
    EXPECT_EQ(UiTextField::typingField(), nullptr);
    typeText("x");
    key(Key::backspace);
    // Leaving the field keeps its value, and neither the "x" nor the Backspace reaches it.
    EXPECT_EQ(secret->value(), "pw");
    EXPECT_EQ(watcher->typed, "x") << "with no field typing, the scene gets the text";
    EXPECT_EQ(watcher->keys, std::vector<Key>{Key::backspace});

    click(centreOf(*secret));
    popup->setActive(false);
    frames(1);
    EXPECT_EQ(UiTextField::typingField(), nullptr) << "a closed popup's field stops typing";
    popup->setActive(true);
    frames(1);
    // Opening the popup again does not resume typing; the field has to be chosen anew.
    EXPECT_FALSE(secret->isTyping());
}

TEST_F(TextFieldTest, TabMovesWithinThePopupAndReturnSubmits) {
    click(centreOf(*name));
    key(Key::tab);
    EXPECT_TRUE(secret->isTyping());
    key(Key::tab);
    EXPECT_TRUE(name->isTyping()) << "it wraps round within the popup, never to another screen's field";
    // Return leaves Name typing, so the next Tab moves on to Password and the second Return
    // submits that one.
    key(Key::enter);
    key(Key::tab);
    key(Key::enter);
    EXPECT_EQ(submits, (std::vector<std::string>{"Name", "Password"}));
    EXPECT_TRUE(watcher->keys.empty()) << "Tab and Return used by a field are not seen by the scene";
    EXPECT_FALSE(elsewhere->isTyping());
}

TEST_F(TextFieldTest, KeysAloneFillTheFieldsAndPressTheButton) {
    key(Key::down);  // the ring shows on the largest widget: the first field
    ASSERT_EQ(UiFocus::focused(), name);
    EXPECT_TRUE(name->isTyping()) << "the ring on a field types into it";
    typeText("ana");
    key(Key::down);
    EXPECT_TRUE(secret->isTyping());
    typeText("pw");
    key(Key::tab);
    EXPECT_EQ(UiFocus::focused(), name) << "Tab takes the ring along";
    // Tab wrapped from Password back to Name, so two steps down are needed to reach the button.
    key(Key::down);
    key(Key::down);
    EXPECT_EQ(UiTextField::typingField(), nullptr) << "the ring on the button: no field types";
    key(Key::enter);
    EXPECT_EQ(okClicks, 1);
    // One step up from the button returns to Password, which types again and takes the Return. The
    // earlier Return went to the button, so it adds nothing to submits.
    key(Key::up);
    key(Key::enter);
    EXPECT_EQ(submits, std::vector<std::string>{"Password"}) << "Return on the typing field submits once";
    EXPECT_EQ(name->value(), "ana");
    EXPECT_EQ(secret->value(), "pw");
}

}  // namespace
