// The desktop sign-in popup: typing goes to the focused field, Backspace removes whole characters, the
// password is shown as dots, Return answers with both fields, Escape cancels, and it closes after one answer.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/online/sign_in_popup.h"

namespace {

using wb::online::DevCredentials;

// Feeds scripted text and key events through an engine's input queue to the popup that
// desktopCredentialsPrompt opens, and checks what its callback delivers. A case is a list of Typed
// steps with the credentials and the number of answers it should lead to. Each case builds its own
// engine, so no popup, focus or typed text carries over. The popup is looked up by name after one
// frame, and each step runs two frames before the next.
struct Typed {
    wb::InputEvent::Type type;
    std::string text;
    // Text steps leave this at escape and it is queued with them; a text event still does not
    // cancel, as the first case shows.
    wb::Key key = wb::Key::escape;
};

TEST(SignInPopup, TypingAndAnswers) {
    struct Case {
        const char* what;
        std::vector<Typed> input;
        // nullopt stands for two outcomes, which answers tells apart: 1 for Escape, 0 for Return
        // with an empty password.
        std::optional<DevCredentials> expected;
        int answers;
    };
    using T = wb::InputEvent::Type;
    const Case cases[] = {
        {"name, tab, password, return",
         {{T::text, "ana"}, {T::keyDown, "", wb::Key::tab}, {T::text, "s3cr\xC3\xA9t"}, {T::keyDown, "", wb::Key::enter}},
         DevCredentials{"ana", "s3cr\xC3\xA9t"}, 1},
        {"backspace removes a whole character",
         {{T::text, "an\xC3\xA9"}, {T::keyDown, "", wb::Key::backspace}, {T::text, "a"}, {T::keyDown, "", wb::Key::tab},
          {T::text, "pw"}, {T::keyDown, "", wb::Key::enter}},
         DevCredentials{"ana", "pw"}, 1},
        {"return with an empty password does not answer", {{T::text, "ana"}, {T::keyDown, "", wb::Key::enter}},
         std::nullopt, 0},
        {"escape cancels", {{T::text, "ana"}, {T::keyDown, "", wb::Key::escape}}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wb::Engine engine;
        int answers = 0;
        std::optional<DevCredentials> got;
        wb::online::desktopCredentialsPrompt(engine)("facebook", [&](std::optional<DevCredentials> a) {
            ++answers;
            got = a;
        });
        engine.frame(1.f / 60.f);
        wb::Ref<wb::Object> popup = engine.find("SignInPopup");
        ASSERT_TRUE(popup);
        for (const Typed& t : c.input) {
            wb::InputEvent e{t.type};
            e.text = t.text;
            e.key = t.key;
            engine.input().queue(e);
            // The release follows its press at once, so no key is still held when the next step
            // begins.
            if (t.type == T::keyDown) engine.input().queue({T::keyUp, {}, t.key});
            engine.frame(1.f / 60.f);
            engine.frame(1.f / 60.f);
            // Tested anew at each step, because the key just sent may have closed the popup.
            auto* p = popup ? popup->getComponent<wb::online::DevSignInPopup>() : nullptr;
            if (p && t.type == T::text && p->passwordField->isTyping()) {
                auto* shown = p->passwordField->text.get();
                ASSERT_NE(shown, nullptr);
                EXPECT_EQ(shown->text().find(t.text), std::string::npos) << "the password is never shown";
            }
        }
        EXPECT_EQ(answers, c.answers);
        if (c.expected) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(got->name, c.expected->name);
            EXPECT_EQ(got->password, c.expected->password);
        } else {
            EXPECT_FALSE(got.has_value());
        }
        engine.frame(1.f / 60.f);
        EXPECT_EQ(engine.find("SignInPopup") != nullptr, c.answers == 0);
    }
}

}  // namespace
