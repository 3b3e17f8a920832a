#include "ui/UIwidgetT.h"

#include <cstring>
#include <limits>

#include "engine/QMInput.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UIutil.h"

namespace {

// What a text without a buffer points at. It is never written: every write
// goes through the widget's own buffer.
const char16_t kEmptyText[1] = {0};

int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int uiTextLength(const char16_t* text)
{
    int n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

// ---- UIwidgetT ----

UIwidgetT::UIwidgetT(const UIrect& rect, UIfont* f, const char16_t* t)
    : UIwidget(rect), text(kEmptyText), font(f), inactiveFont(f)
{
    if (t)
        setTextRaw(t, true);
}

UIwidgetT::~UIwidgetT() { releaseText(); }

void UIwidgetT::releaseText()
{
    delete[] owned_;
    owned_ = nullptr;
    ownsText = false;
    textCapacity = 0;
    text = kEmptyText;
}

char16_t* UIwidgetT::ownBuffer(int n)
{
    if (ownsText && owned_ && n <= textCapacity)
        return owned_;
    char16_t* fresh = new char16_t[n];
    fresh[0] = 0;
    delete[] owned_;
    owned_ = fresh;
    ownsText = true;
    textCapacity = n;
    text = owned_;
    return owned_;
}

void UIwidgetT::setTextRaw(const char16_t* t, bool copy)
{
    if (!t) {
        // Only the widget's own buffer is ever emptied in place; a borrowed
        // text (such as an event command's) stays as its owner left it.
        if (ownsText && owned_)
            owned_[0] = 0;
        else
            text = kEmptyText;
        return;
    }
    if (copy) {
        int n = uiTextLength(t);
        if (ownsText && owned_ && n < textCapacity) {
            std::memmove(owned_, t, static_cast<size_t>(n) * sizeof(char16_t));
            owned_[n] = 0;
        } else {
            // The source may be the old buffer itself, so it is copied first.
            char16_t* fresh = new char16_t[n + 1];
            std::memcpy(fresh, t, static_cast<size_t>(n) * sizeof(char16_t));
            fresh[n] = 0;
            delete[] owned_;
            owned_ = fresh;
            ownsText = true;
            textCapacity = n + 1;
        }
        text = owned_;
    } else if (t != owned_) {
        delete[] owned_;
        owned_ = nullptr;
        ownsText = false;
        textCapacity = 0;
        text = t;
    }
    if (textFlags & UITEXT_SCALED)
        fitText();
}

std::vector<char16_t> UIwidgetT::translateTags(const char16_t* t, bool plain, bool& markup) const
{
    std::vector<char16_t> out;
    markup = false;
    auto code = [&](char16_t unit, int hasValue, char16_t value) {
        if (plain)
            return;
        out.push_back(unit);
        if (hasValue)
            out.push_back(value);
        markup = true;
    };
    int i = 0;
    while (t[i]) {
        if (t[i] != '[') {
            out.push_back(t[i++]);
            continue;
        }
        int start = ++i;
        while (t[i] && t[i] != '[' && t[i] != ']')
            ++i;
        if (!t[i])
            break; // a tag still open at the end is dropped
        int len = i - start;
        const char16_t* tag = t + start;
        ++i; // the closing bracket
        if (len == 1) {
            switch (tag[0]) {
            case 'B': code(UIMARKUP_BOLD_ON, 0, 0); break;
            case 'b': code(UIMARKUP_BOLD_OFF, 0, 0); break;
            case 'I': code(UIMARKUP_ITALIC_ON, 0, 0); break;
            case 'i': code(UIMARKUP_ITALIC_OFF, 0, 0); break;
            case 'f': code(UIMARKUP_FONT, 1, 0); break;
            case '#': {
                uint32_t c = colour;
                char16_t v = static_cast<char16_t>(((c >> 28) & 0xF) << 12 | ((c >> 20) & 0xF) << 8 |
                                                   ((c >> 12) & 0xF) << 4 | ((c >> 4) & 0xF));
                code(UIMARKUP_COLOUR, 1, v);
                break;
            }
            default: break;
            }
        } else if (len == 2 && tag[0] == 'F') {
            char16_t d = tag[1];
            code(UIMARKUP_FONT, 1, static_cast<char16_t>(d >= '0' && d <= '9' ? d - '0' : 0));
        } else if (len == 5 && tag[0] == '#') {
            // A colour tag whose digits are not all hexadecimal is not a
            // colour at all and is dropped like any unknown tag.
            int v = 0;
            bool ok = true;
            for (int k = 1; k < 5; ++k) {
                int d = hexDigit(tag[k]);
                ok = ok && d >= 0;
                v = v << 4 | (d < 0 ? 0 : d);
            }
            if (ok)
                code(UIMARKUP_COLOUR, 1, static_cast<char16_t>(v));
        }
    }
    return out;
}

void UIwidgetT::setText(const char16_t* t, bool plain)
{
    if (!t) {
        setTextRaw(nullptr, false);
        return;
    }
    textFlags &= ~UITEXT_MARKUP;
    bool markup = false;
    std::vector<char16_t> result = translateTags(t, plain, markup);
    int n = static_cast<int>(result.size());
    char16_t* buf = ownBuffer(n + 1);
    if (n)
        std::memcpy(buf, result.data(), static_cast<size_t>(n) * sizeof(char16_t));
    buf[n] = 0;
    text = buf;
    if (markup)
        textFlags |= UITEXT_MARKUP;
    if (textFlags & UITEXT_SCALED)
        fitText();
}

void UIwidgetT::fitText()
{
    float s = maxScale;
    if (font) {
        if (textFlags & UITEXT_WRAP) {
            s = font->fitScale(text, maxScale, UIrect{x, y, w, h});
        } else {
            const float width = font->width(text);
            // Only a box of negative width (a damaged layout) is narrower
            // than a text of no width: it takes the division's result, minus
            // infinity, without dividing by 0.
            if (w < width)
                s = width != 0.0f ? w / width : -std::numeric_limits<float>::infinity();
        }
    }
    if (s < minScale)
        s = minScale;
    if (s > maxScale)
        s = maxScale;
    scale = s;
}

void UIwidgetT::drawSelf(QMGraphics* g)
{
    if (!text[0] || !font)
        return;
    UIfont* f = font;
    uint32_t savedColour = colour;
    unsigned savedFlags = textFlags;
    if (!isEnabled()) {
        if (inactiveFont)
            f = inactiveFont;
        if (textFlags & UITEXT_MARKUP) {
            uint32_t a = (colour >> 24) / 2, r = ((colour >> 16) & 0xFF) / 2;
            uint32_t gr = ((colour >> 8) & 0xFF) / 2, b = (colour & 0xFF) / 2;
            colour = a << 24 | r << 16 | gr << 8 | b;
        } else {
            colour = 0xFF808080u;
        }
        textFlags |= UITEXT_MARKUP;
    }
    uint32_t c = uiScaleAlpha(colour, uiGlobalAlpha);

    const UIfont::Glyph* first = font->glyph(text[0]);
    float px = absX - (first ? first->xOffset : 0) * scale;
    float py = absY;
    float lh = static_cast<float>(f->lineHeight);
    unsigned fl = textFlags;

    if (fl & UITEXT_WRAP) {
        if (fl & UITEXT_WAVY)
            f->drawBoxWavy(g, text, c, fl, px, py, w, h, scale, static_cast<float>(waveAmplitude));
        else if (fl & UITEXT_MARKUP)
            f->drawBoxMarkup(g, text, -1, c, fl, px, py, w, h, scale);
        else
            f->drawBox(g, c, text, fl, px, py, w, h, scale);
    } else if (fl == 0) {
        f->draw(g, c, text, px, py, 4096);
    } else if (fl & UITEXT_SCALED) {
        unsigned ha = fl & UITEXT_HALIGN_MASK, va = fl & UITEXT_VALIGN_MASK;
        if (ha == UITEXT_ALIGN_CENTRE)
            px += (w - f->widthScaled(text, scale)) * 0.5f;
        else if (ha == UITEXT_ALIGN_RIGHT)
            px += w - f->widthScaled(text, scale);
        if (va == UITEXT_VALIGN_MIDDLE)
            py += (h - lh * scale) * 0.5f;
        else if (va == UITEXT_VALIGN_BOTTOM)
            py += h - lh * scale;
        if (fl & UITEXT_WAVY)
            f->drawWavy(g, c, text, px, py, static_cast<float>(waveAmplitude), scale);
        else
            f->drawScaled(g, c, text, px, py, scale, 4096);
    } else {
        unsigned ha = fl & UITEXT_HALIGN_MASK, va = fl & UITEXT_VALIGN_MASK;
        if (ha == UITEXT_ALIGN_CENTRE)
            px += (w - f->widthScaled(text, scale)) * 0.5f;
        else if (ha == UITEXT_ALIGN_RIGHT)
            px += w - f->width(text);
        if (va == UITEXT_VALIGN_MIDDLE)
            py += static_cast<float>(uiTrunc((h - lh) * 0.5f));
        else if (va == UITEXT_VALIGN_BOTTOM)
            py += h - lh;
        if (fl & UITEXT_WAVY)
            f->drawWavy(g, c, text, px, py, static_cast<float>(waveAmplitude), 1.0f);
        else
            f->draw(g, c, text, px, py, 4096);
    }
    colour = savedColour;
    textFlags = savedFlags;
}

void UIwidgetT::copyTextFieldsInto(UIwidgetT* copy) const
{
    copyBaseInto(copy);
    copy->scale = scale;
    copy->waveAmplitude = waveAmplitude;
    copy->textFlags = textFlags;
    copy->maxScale = maxScale;
    copy->minScale = minScale;
}

UIwidget* UIwidgetT::clone() const
{
    UIwidgetT* copy = new UIwidgetT(UIrect{x, y, w, h}, font, text);
    copy->inactiveFont = inactiveFont;
    copy->colour = colour;
    copyTextFieldsInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

// ---- UIwidgetHT ----

UIwidgetHT::UIwidgetHT(const UIrect& rect, UIfont* f, const char16_t* t) : UIwidgetT(rect, f, t) {}

void UIwidgetHT::update(int ms)
{
    UIwidget::update(ms);
    bool hovered = false;
    if (isEnabled()) {
        if (wobbleAlways)
            hovered = true;
        else if (uiInput)
            hovered =
                root()->hitTestTopmost(UIpoint{uiInput->cursorX, uiInput->cursorY}) == this && uiPointerReaches(this);
    }
    if (hovered && wobblePeriod > 0) {
        int cycle = 4 * wobblePeriod;
        wobbleClock += ms;
        if (wobbleClock >= cycle)
            wobbleClock %= cycle;
        float p = static_cast<float>(wobbleClock) / static_cast<float>(wobblePeriod);
        float t;
        if (p < 1.0f)
            t = p;
        else if (p < 2.0f)
            t = 2.0f - p;
        else if (p < 3.0f)
            t = -(p - 2.0f);
        else
            t = -(4.0f - p);
        waveAmplitude = uiTrunc(t * static_cast<float>(wobbleAmplitude));
        textFlags |= UITEXT_WAVY;
    } else {
        waveAmplitude = 0;
        wobbleClock = 0;
        textFlags &= ~UITEXT_WAVY;
    }
}

UIwidget* UIwidgetHT::clone() const
{
    UIwidgetHT* copy = new UIwidgetHT(UIrect{x, y, w, h}, font, text);
    copyTextFieldsInto(copy);
    copy->wobblePeriod = wobblePeriod;
    copy->wobbleAmplitude = wobbleAmplitude;
    copy->wobbleClock = wobbleClock;
    cloneChildrenInto(copy);
    return copy;
}
