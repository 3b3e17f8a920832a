/*
 * Shows a number or a clock as a row of rolling digit drums. computeShown turns value into the
 * integer to show, update moves each drum one notch towards its digit, and draw and visibleText
 * read the drums, so they lag behind value while rolling. Drums are stored in tenths of a digit
 * with the lowest first, and separators take up positions but no drum.
 */
#include "widgets/ScoreW.h"

#include <cmath>

#include "puzzle/BoardArt.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "widgets/WidgetHelpers.h"

ScoreW::ScoreW(UIwidget* placeholder, int m)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}), mode(m)
{
    appendTo(placeholder, this);
    setValue(0);
}

void ScoreW::computeShown()
{
    // An untimed level runs its clock below zero; the counter shows 0 then
    // rather than chasing negative digits for ever.
    // Above the largest float an int holds, the value is held there: the
    // counter shows its lowest digits either way, and the conversion to the
    // drums' integer stays defined. NaN reads as 0.
    constexpr float kLargest = 2147483520.0f;
    const float v = !(value > 0) ? 0.0f : (value > kLargest ? kLargest : value);
    // Minutes and seconds are packed as decimal digits: 125 seconds become 205, which reads 2:05
    // once a colon stands between the minutes and seconds.
    if (mode == 1) {
        const long long s = static_cast<long long>(v);
        const long long clock = s / 60 * 100 + s % 60;
        shown = clock > static_cast<long long>(kLargest) ? kLargest : static_cast<float>(clock);
    } else {
        shown = v;
    }
}

int ScoreW::shownInteger() const { return static_cast<int>(shown); }

// Jumps straight to the value without rolling: 47 sets drum 0 to 70 and drum 1 to 40.
void ScoreW::setValue(int v)
{
    value = static_cast<float>(v);
    computeShown();
    int c = shownInteger();
    for (int i = 0; i < count && i < kMaxPositions; ++i) {
        digits[i] = (c % 10) * 10;
        c /= 10;
    }
}

void ScoreW::update(int ms)
{
    UIwidget::update(ms);
    computeShown();
    int c = shownInteger();
    for (int i = 0; i < count && i < kMaxPositions; ++i) {
        const int t = (c % 10) * 10;
        c /= 10;
        if (digits[i] == t)
            continue;
        // One notch per call whatever ms is, so a digit takes ten updates. The direction is fixed
        // by rollForward, not by the shorter way: rolling forward from 9 to 8 on a drum of ten
        // digits takes 90 updates. A drum with modulus 6 wraps from 59 to 0.
        const int full = moduli[i] * 10;
        if (rollForward)
            digits[i] = (digits[i] + 1) % full;
        else
            digits[i] = (digits[i] + full - 1) % full;
    }
}

// Needs n of at least 1, as the terminator is written regardless.
void ScoreW::visibleText(char16_t* out, int n) const
{
    int o = 0;
    int digit = 0;
    char16_t chars[kMaxPositions];
    for (int p = 0; p < count && p < kMaxPositions; ++p) {
        // Each position has two bits, counted from the right: 1 is a point, 2 a colon. A colon at
        // position 2 is the value 32.
        const int s = (separators >> (2 * p)) & 3;
        if (s == 1 || s == 2) {
            chars[p] = s == 1 ? u'.' : u':';
            continue;
        }
        const int i = digit++;
        const int d = digits[i] / 10;
        bool blank = false;
        // A leading zero is blanked only when the higher drums are zero too and no separator
        // stands just right of it or further left. So 0:05 keeps both its zeros, and the lowest
        // digit is never blanked.
        if (i > 0 && d == 0 && (separators >> (2 * (p - 1))) == 0) {
            blank = true;
            for (int k = i + 1; k < count; ++k)
                if (digits[k] / 10 != 0)
                    blank = false;
        }
        chars[p] = blank ? u' ' : static_cast<char16_t>(u'0' + d);
    }
    // Position 0 is the rightmost, so the text is written backwards; a short buffer loses the
    // lowest positions.
    for (int p = (count < kMaxPositions ? count : kMaxPositions) - 1; p >= 0 && o < n - 1; --p)
        out[o++] = chars[p];
    out[o] = 0;
}

void ScoreW::draw(QMGraphics* g)
{
    if (!g)
        return;
    int cx, cy, cw, ch;
    // The clip hides the parts of digits that roll outside the box, and the caller's clip is put
    // back at the end.
    g->getClipRect(cx, cy, cw, ch);
    if (!g->setClipRect(static_cast<int>(absX), static_cast<int>(absY), static_cast<int>(w), static_cast<int>(h)))
        return;
    UIfont* font = boardart::font(uires::font::FONT_MAIN);
    if (font) {
        float x = absX + w - 20;
        const float y0 = absY;
        int digit = 0;
        for (int p = 0; p < count && p < kMaxPositions; ++p, x -= 17) {
            const int s = (separators >> (2 * p)) & 3;
            char16_t text[2] = {0, 0};
            if (s == 1 || s == 2) {
                text[0] = s == 1 ? u'.' : u':';
                font->drawScaled(g, 0xFFFFFFFFu, text, x, y0, 0.75f, 4096);
                continue;
            }
            const int i = digit++;
            const int n = digits[i] / 10;
            // A drum at 43 draws its 4 three tenths of the height down and the 5 seven tenths
            // above the box's top. At rest the next digit lies wholly above and is clipped away.
            const float f = static_cast<float>(digits[i] % 10) / 10.0f;
            const float y = y0 + h * f;
            bool blank = false;
            if (i > 0 && n == 0 && (separators >> (2 * (p - 1))) == 0) {
                blank = true;
                for (int k = i + 1; k < count; ++k)
                    if (digits[k] / 10 != 0)
                        blank = false;
            }
            text[0] = blank ? u' ' : static_cast<char16_t>(u'0' + n);
            font->drawScaled(g, 0xFFFFFFFFu, text, x, y, 0.75f, 4096);
            text[0] = static_cast<char16_t>(u'0' + (n + 1) % moduli[i]);
            font->drawScaled(g, 0xFFFFFFFFu, text, x, y - h, 0.75f, 4096);
        }
    }
    g->setClipRect(cx, cy, cw, ch);
}
