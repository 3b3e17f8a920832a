/*
 * Runs a text entry box: update() turns clicks and queued keys into caret moves and edits of an
 * owned buffer, and draw() shows the text with a blinking caret. Edits call changed() before
 * touching the buffer, so onChange sees the text as it was, and the resync() inside it restores
 * the limits the following writes depend on. A click stores the box in the global uiFocusedEdit,
 * which decides where keys go.
 */
#include "ui/UIwidgetEdit.h"
#include "ui/UIReset.h"

#include <cstring>
#include <limits>
#include <string>

#include "engine/QMInput.h"
#include "platform/Clipboard.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UIutil.h"

UIwidgetEdit* uiFocusedEdit = nullptr;

namespace {

UIrect parentRect(const UIwidget* parent) { return parent ? UIrect{0.0f, 0.0f, parent->w, parent->h} : UIrect{}; }

// Compares as unsigned bytes so that codes from 128 up match. A null list holds nothing, and 0 is
// never found because it ends the list.
bool listHas(const char* list, int c)
{
    if (!list)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(list); *p; ++p)
        if (*p == c)
            return true;
    return false;
}

} // namespace

UIwidgetEdit::UIwidgetEdit(UIwidget* parent, UIfont* f, int max) : UIwidgetT(parentRect(parent), f, nullptr)
{
    init(max);
    if (parent)
        parent->addChild(this);
}

UIwidgetEdit::UIwidgetEdit(const UIrect& rect, UIfont* f, int max) : UIwidgetT(rect, f, nullptr) { init(max); }

void UIwidgetEdit::init(int max)
{
    // A negative limit becomes 0; the buffer then still has one unit for the terminator.
    maxLength = max < 0 ? 0 : max;
    char16_t* buf = ownBuffer(maxLength + 1);
    std::memset(buf, 0, static_cast<size_t>(maxLength + 1) * sizeof(char16_t));
    textFlags = UITEXT_ALIGN_CENTRE | UITEXT_VALIGN_MIDDLE;
    clipRect = new UIrect{x, y - 32.0f, w, h + 64.0f};
}

UIwidgetEdit::~UIwidgetEdit()
{
    // Focus is a bare pointer and would dangle once this box is gone.
    if (uiFocusedEdit == this)
        uiFocusedEdit = nullptr;
}

void UIwidgetEdit::resync()
{
    // The buffer is the box's own and holds maxLength + 1 units; anything
    // that replaced it is undone before the next edit writes into it.
    if (!ownsText || owned_ != text || textCapacity != maxLength + 1) {
        // Copied out before releaseText(), since text may point into the memory that call gives
        // up.
        std::u16string keep(text, static_cast<size_t>(uiTextLength(text)));
        releaseText();
        char16_t* buf = ownBuffer(maxLength + 1);
        std::memset(buf, 0, static_cast<size_t>(maxLength + 1) * sizeof(char16_t));
        copyText(keep.c_str());
        return;
    }
    // Length is counted afresh because a callback can write into the buffer directly. The caret
    // moves only if it now lies past the end.
    int n = 0;
    while (n < maxLength && owned_[n])
        ++n;
    owned_[n] = 0;
    length = n;
    if (caret > static_cast<unsigned>(length))
        caret = static_cast<unsigned>(length);
}

void UIwidgetEdit::copyText(const char16_t* t)
{
    int n = 0;
    if (t)
        while (n < maxLength && t[n])
            ++n;
    // memmove because t may point into owned_ itself. With a limit of 5, "ABCDEFG" is stored as
    // "ABCDE" with the caret at 5.
    std::memmove(owned_, t ? t : u"", static_cast<size_t>(n) * sizeof(char16_t));
    owned_[n] = 0;
    text = owned_;
    length = n;
    caret = static_cast<unsigned>(n);
}

void UIwidgetEdit::setTextRaw(const char16_t* t, bool)
{
    copyText(t);
    submitGuard = -1;
}

void UIwidgetEdit::setText(const char16_t* t, bool)
{
    if (!t) {
        setTextRaw(nullptr, true);
        return;
    }
    bool markup = false;
    std::vector<char16_t> bare = translateTags(t, true, markup);
    bare.push_back(0);
    textFlags &= ~UITEXT_MARKUP;
    setTextRaw(bare.data(), true);
}

bool UIwidgetEdit::isIgnoredKey(int code) const { return code != 0 && listHas(ignoreKeys, code); }

// The range and the fixed exclusions come first, then denyChars, which beats allowChars. An
// allowChars list settles the answer without asking the font; otherwise the font must have a
// glyph, so with neither list nor font nothing is accepted.
bool UIwidgetEdit::isAllowedChar(int c) const
{
    if (c < 0 || c >= 256 || c == '"' || c == 171 || c == 187)
        return false;
    if (listHas(denyChars, c))
        return false;
    if (allowChars)
        return listHas(allowChars, c);
    return font && font->glyph(static_cast<char16_t>(c)) != nullptr;
}

void UIwidgetEdit::insertAt(char16_t c)
{
    if (length >= maxLength)
        return;
    // Moves from the end down so no unit is overwritten before it is copied: inserting C at caret
    // 2 of "ABD" moves D to 3 and leaves the caret at 3.
    for (int i = length; i > static_cast<int>(caret); --i)
        owned_[i] = owned_[i - 1];
    owned_[caret] = c;
    ++caret;
    ++length;
    owned_[length] = 0;
}

bool UIwidgetEdit::paste()
{
    Clipboard& cb = currentClipboard();
    if (!cb.hasText() || !cb.open())
        return false;
    std::string bytes;
    if (cb.fetch(bytes)) {
        // Called once for the whole paste, before the first character, so insertAt() works on a
        // resynced buffer.
        changed();
        for (unsigned char c : bytes) {
            if (length >= maxLength)
                break;
            if (isAllowedChar(c))
                insertAt(static_cast<char16_t>(c));
        }
    }
    cb.close();
    return true;
}

void UIwidgetEdit::update(int ms)
{
    // Enter works only below 0, so a guard of 2000 with 16 ms updates opens on the 126th.
    if (submitGuard >= 0)
        submitGuard -= ms;
    blinkTimer -= ms;
    // Wraps into 0 to 999 however long the update was: 10 minus 2500 is -2490, which becomes 999 -
    // 489 = 510.
    if (blinkTimer < 0)
        blinkTimer = 999 - ((-blinkTimer - 1) % 1000);

    UIwidget::update(ms);
    if (!isEnabled() || !uiInput)
        return;

    bool centred = (textFlags & UITEXT_HALIGN_MASK) == UITEXT_ALIGN_CENTRE;
    float cx = static_cast<float>(uiInput->cursorX), cy = static_cast<float>(uiInput->cursorY);
    if (absX <= cx && cx < absX + w && absY <= cy && cy < absY + h) {
        uiPointerOverClickable = true;
        if (uiInput->pressed & MouseLeft) {
            // The press is consumed so that widgets updated later do not act on it too.
            uiInput->pressed &= ~MouseLeft;
            int c = 0;
            if (centred && font)
                c = uiTrunc(w * 0.5f) - (uiTrunc(font->width(text)) >> 1);
            int fit = font ? font->charsFitting(text, cx - absX - static_cast<float>(c), scale) : 0;
            caret = static_cast<unsigned>(fit < 0 ? 0 : (fit > length ? length : fit));
            uiFocusedEdit = this;
            uiInput->clearKeys();
        }
    }

    if (uiFocusedEdit == this) {
        // Peeking first leaves ignored keys in place, and at most one key is taken per update.
        int key = uiInput->peekKey();
        if (key != 0 && !isIgnoredKey(key)) {
            uiInput->popKey();
            switch (key) {
            case KeyEnter:
                if (submitGuard < 0) {
                    changed();
                    if (onSubmit)
                        onSubmit(this);
                    resync();
                    // Set after onSubmit, because a setTextRaw() in the callback would otherwise
                    // leave the guard at -1 and let the next Enter through.
                    submitGuard = submitGuardPeriod;
                }
                break;
            case KeyLeft:
                changed();
                if (caret > 0)
                    --caret;
                break;
            case KeyRight:
                changed();
                if (caret < static_cast<unsigned>(length))
                    ++caret;
                break;
            case KeyBackspace:
                changed();
                if (caret > 0) {
                    // The terminator moves along with the tail: "ABC" with the caret at 2 becomes
                    // "AC" with the caret at 1.
                    for (int i = static_cast<int>(caret) - 1; i < length; ++i)
                        owned_[i] = owned_[i + 1];
                    --caret;
                    --length;
                }
                break;
            case KeyDelete:
                changed();
                if (caret < static_cast<unsigned>(length)) {
                    for (int i = static_cast<int>(caret); i < length; ++i)
                        owned_[i] = owned_[i + 1];
                    --length;
                }
                break;
            case 22:
                if (!paste())
                    return;
                break;
            default:
                // A key that is refused or finds the box full is still used up, without onChange.
                if (length < maxLength && isAllowedChar(key)) {
                    changed();
                    insertAt(static_cast<char16_t>(key));
                }
                break;
            }
        }
    }

    if ((textFlags & UITEXT_SCALED) && font) {
        const float width = font->width(text);
        if (w < width) {
            // (Only a box of negative width, from a damaged layout, is
            // narrower than a text of no width: it takes the division's
            // result, minus infinity, without dividing by 0.)
            const float s = width != 0.0f ? w / width : -std::numeric_limits<float>::infinity();
            // A text 200 wide in a box of 100 gets 0.5, or minScale if that is larger.
            scale = s < minScale ? minScale : (s > maxScale ? maxScale : s);
        } else {
            scale = maxScale;
        }
    }
}

void UIwidgetEdit::draw(QMGraphics* g)
{
    bool centred = (textFlags & UITEXT_HALIGN_MASK) == UITEXT_ALIGN_CENTRE;
    int c = 0;
    if (centred && font)
        c = uiTrunc((w - font->width(text) * scale) * 0.5f);
    bool focused = uiFocusedEdit == this;
    float caretX = absX + static_cast<float>(c);
    float shift = 0.0f;
    if (focused) {
        if (font)
            caretX += font->widthOfFirst(text, static_cast<int>(caret)) * scale;
        // Slides the whole drawing so the caret stays 8 units inside the edge: with absX 0, w 100
        // and the caret at 130, the shift is -38 and the caret lands at 92.
        if (caretX > absX + w - 8.0f)
            shift = absX + w - 8.0f - caretX;
        else if (caretX < absX + 8.0f)
            shift = absX + 8.0f - caretX;
        if (shift != 0.0f)
            g->translate(shift, 0.0f);
    }

    const char16_t* shown = text;
    char16_t stars[33];
    if (password) {
        // At most 32 stars are drawn, which leaves the last unit of the array for the terminator.
        int n = length < 32 ? length : 32;
        for (int i = 0; i < n; ++i)
            stars[i] = '*';
        stars[n] = 0;
        text = stars;
    }
    UIwidget::draw(g);
    // stars is local, so text must point at the real buffer again before returning.
    text = shown;

    if (isEnabled() && focused && blinkTimer >= 400) {
        uint32_t a = static_cast<uint32_t>((255 * uiGlobalAlpha) >> 8);
        if (a > 255)
            a = 255;
        uint32_t black = a << 24, white = (a << 24) | 0xFFFFFFu;
        float top = absY, hh = h;
        g->fillRectColour(black, caretX, top, 3.0f, hh);
        g->fillRectColour(black, caretX - 3.0f, top, 9.0f, 3.0f);
        g->fillRectColour(black, caretX - 3.0f, top + hh - 3.0f, 9.0f, 3.0f);
        g->fillRectColour(black, caretX, top, 3.0f, hh);
        g->drawLineColour(white, caretX + 1.0f, top + 2.0f, caretX + 1.0f, top + hh - 2.0f);
        g->drawLineColour(white, caretX - 2.0f, top + 2.0f, caretX + 5.0f, top + 2.0f);
        g->drawLineColour(white, caretX - 2.0f, top + hh - 1.0f, caretX + 5.0f, top + hh - 1.0f);
    }
    if (shift != 0.0f)
        g->translate(-shift, 0.0f);
}

UIwidget* UIwidgetEdit::clone() const
{
    UIwidgetEdit* copy = new UIwidgetEdit(UIrect{x, y, w, h}, font, maxLength);
    // copyText() leaves submitGuard at its starting 2000, so the copy does not accept Enter at
    // once as it would after setTextRaw().
    copy->copyText(text);
    return copy;
}
