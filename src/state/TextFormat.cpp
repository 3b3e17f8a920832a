/*
 * Builds the game's short texts by formatting into 8-bit text and widening each byte to one unit,
 * except for grouped numbers, which are put together digit by digit in the caller's buffer. A null
 * buffer or one without room is left alone and answered with 0. The remaining helpers draw a
 * sprite, unlink a widget and count bits; nothing here keeps state between calls.
 */
#include "state/TextFormat.h"

#include <bit>
#include <cstdarg>
#include <cstdio>

#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "state/UiIds.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

// Copies 8-bit text into the buffer as units, as far as it fits.
int widen(char16_t* buffer, int capacity, const char* text)
{
    if (!buffer || capacity <= 0)
        return 0;
    int n = 0;
    // Going through unsigned char keeps a byte such as 0xE9 at unit 0x00E9; a signed char would
    // carry its sign along and give 0xFFE9.
    for (; text[n] && n < capacity - 1; ++n)
        buffer[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    buffer[n] = 0;
    return n;
}

char16_t thousandsSeparator()
{
    const char16_t* s = uiResources ? uiResources->strings.get(StateUi::kStrThousandsSeparator) : nullptr;
    return (s && s[0]) ? s[0] : u',';
}

} // namespace

int formatText(char16_t* buffer, int capacity, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // The result is cut at 1023 bytes here, whatever the capacity; widen then cuts it again to the
    // caller's buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return widen(buffer, capacity, text);
}

int formatMoney(char16_t* buffer, int capacity, float amount)
{
    // The cents come from the float's exact value: 0.45f, stored just below,
    // shows 44c, as it always has.
    const int d = static_cast<int>(amount);
    const int c = static_cast<int>((static_cast<double>(amount) - d) * 100.0);
    if (d != 0)
        return c > 0 ? formatText(buffer, capacity, "$%d.%02d", d, c) : formatText(buffer, capacity, "$%d", d);
    if (c != 0)
        return c < 10 ? formatText(buffer, capacity, "%02dc", c) : formatText(buffer, capacity, "%dc", c);
    return formatText(buffer, capacity, "$%d", 0);
}

int formatThousands(char16_t* buffer, int capacity, int n)
{
    if (!buffer || capacity <= 0)
        return 0;
    char digits[16];
    // Widened before the sign is changed, because the lowest int has no positive counterpart in
    // int.
    const long long magnitude = n < 0 ? -static_cast<long long>(n) : n;
    const int count = std::snprintf(digits, sizeof digits, "%lld", magnitude);
    const char16_t separator = thousandsSeparator();
    int at = 0;
    auto put = [&](char16_t unit) {
        if (at < capacity - 1)
            buffer[at++] = unit;
    };
    if (n < 0)
        put(u'-');
    for (int i = 0; i < count; ++i) {
        // For 1234567 the count is 7, so separators go in before the digits at 1 and 4: 1,234,567.
        if (i > 0 && (count - i) % 3 == 0)
            put(separator);
        put(static_cast<char16_t>(digits[i]));
    }
    buffer[at] = 0;
    return at;
}

int formatMinSec(char16_t* buffer, int capacity, int seconds)
{
    return formatText(buffer, capacity, "%d:%02d", seconds / 60, seconds % 60);
}

void drawSpriteStretched(QMGraphics* renderer, QMSprite* sprite, uint32_t colour, float x, float y, float w, float h)
{
    if (!renderer || !sprite)
        return;
    renderer->drawSpriteCoordsColour(sprite, colour, x, y, x + w, y + h, 0, 0, static_cast<float>(sprite->width),
                                     static_cast<float>(sprite->height));
}

void detachWidget(UIwidget* widget)
{
    if (widget && widget->parent)
        widget->parent->removeChild(widget);
}

int countBits(unsigned v) { return std::popcount(v); }
