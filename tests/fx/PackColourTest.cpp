// Colours packed from channels of 0..1.
#include <gtest/gtest.h>

#include <cstdint>

#include "fx/FxUi.h"

// Each channel is the integer part of 255 x its value, in the ARGB word the
// renderer takes; a channel past either end stays at that end rather than
// wrapping round to the other (1.2 would otherwise give 50, -0.1 give 231).
TEST(PackColour, EachChannelIsItsValueTimes255TruncatedAndHeldInRange)
{
    const struct {
        float r, g, b, a;
        uint32_t argb;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFFFF7F00u}, // bytes 0, 127, 255, 255 (B, G, R, A)
        {0.0f, 0.0f, 0.0f, 0.7f, 0xB2000000u}, // 178.5 truncates
        {0.999f, 0.004f, 0.25f, 0.5f, 0x7FFE013Fu}, {1.2f, 1.0f, 1.0f, 1.0f, 0xFFFFFFFFu},
        {-0.1f, 0.0f, 0.0f, 1.0f, 0xFF000000u},     {1.0f, 1.0f, 1.0f, 1.004f, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(packColour(c.r, c.g, c.b, c.a), c.argb) << c.r << " " << c.g << " " << c.b << " " << c.a;
}
