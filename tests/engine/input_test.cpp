// Keys, gamepad buttons and the stick through the input queue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/input.h"

namespace {

using wb::InputEvent;
using wb::Key;

TEST(Input, EveryKeyNameReadsBackAsItsKey) {
    // The walk goes by number from 0 to padRight, so it covers the whole enum only while padRight
    // is the last key and the values have no gaps. A key added after it would go unchecked.
    for (int i = 0; i <= static_cast<int>(Key::padRight); ++i) {
        const Key k = static_cast<Key>(i);
        const std::string_view name = wb::keyName(k);
        ASSERT_NE(name, "?") << i;
        EXPECT_EQ(wb::keyFromName(name), k) << name;
    }
    EXPECT_FALSE(wb::keyFromName("Space")) << "names are exact";
    EXPECT_FALSE(wb::keyFromName(""));
}

TEST(Input, GamepadButtonsAlsoPressTheKeysTheyStandFor) {
    struct Case {
        Key button;
        std::optional<Key> key;
    };
    // An empty second entry means that the button stands for no other key. The plain space key is
    // included to show that a keyboard key reads as itself and not as back.
    const Case cases[] = {
        {Key::padA, Key::enter},          {Key::padB, Key::escape},         {Key::padStart, Key::escape},
        {Key::padUp, Key::up},            {Key::padDown, Key::down},        {Key::padLeft, Key::left},
        {Key::padRight, Key::right},      {Key::padLeftShoulder, Key::tab}, {Key::padRightShoulder, Key::tab},
        {Key::padX, std::nullopt},        {Key::padBack, std::nullopt},     {Key::space, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wb::keyName(c.button));
        // A fresh Input for each case keeps a key held in one case from showing up in the next.
        wb::Input in;
        in.queue({InputEvent::Type::keyDown, {}, c.button});
        in.beginFrame();
        EXPECT_TRUE(in.keyPressed(c.button));
        if (c.key) {
            EXPECT_TRUE(in.keyPressed(*c.key));
            EXPECT_TRUE(in.keyHeld(*c.key));
        }
        // Back follows escape: padB and padStart raise it, while padA, which stands for enter,
        // does not.
        EXPECT_EQ(in.backPressed(), c.key == Key::escape);
        in.queue({InputEvent::Type::keyUp, {}, c.button});
        in.beginFrame();
        EXPECT_FALSE(in.keyHeld(c.button));
        if (c.key) {
            EXPECT_FALSE(in.keyHeld(*c.key));
        }
    }
}

TEST(Input, AConsumedPressIsGoneForLaterReadersButTheKeyStaysHeld) {
    wb::Input in;
    in.queue({InputEvent::Type::keyDown, {}, Key::padA});
    in.beginFrame();
    // Consuming takes away the press of enter alone. The hold stays, and so does the press of the
    // pad button that caused it.
    in.consumeKey(Key::enter);
    EXPECT_FALSE(in.keyPressed(Key::enter));
    EXPECT_TRUE(in.keyHeld(Key::enter));
    EXPECT_TRUE(in.keyPressed(Key::padA));
}

TEST(Input, TheStickReadsZeroInsideItsDeadZoneAndScalesBeyond) {
    struct Case {
        float raw, expected;
    };
    // The dead zone ends at 0.25 and the rest is stretched over the full range: 0.625 gives (0.625
    // - 0.25) / 0.75 = 0.5. Exactly -0.25 still reads zero, 3 is limited to 1, and NaN reads as
    // zero instead of spreading into later sums.
    const Case cases[] = {
        {0.f, 0.f},   {0.2f, 0.f},  {-0.25f, 0.f},  {0.625f, 0.5f},
        {-1.f, -1.f}, {3.f, 1.f},   {std::numeric_limits<float>::quiet_NaN(), 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        wb::Input in;
        InputEvent e{InputEvent::Type::axisMotion};
        e.axis = wb::Axis::leftX;
        e.value = c.raw;
        in.queue(e);
        in.beginFrame();
        EXPECT_NEAR(in.axis(wb::Axis::leftX), c.expected, 1e-5f);
        EXPECT_EQ(in.axis(wb::Axis::leftY), 0.f) << "one axis moved";
    }
}

}  // namespace
