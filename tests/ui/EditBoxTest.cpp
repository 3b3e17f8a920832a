/*
 * Drives a text edit widget with queued keys, pointer presses and fake clipboard contents, then
 * checks its text, caret, callbacks, scale and recorded drawing calls. The fixture gives the box a
 * panel, a small font and the focus, so most tests can start typing at once. Each key passes
 * through the input queue and is consumed by its own 16 ms update, which means typing also
 * advances the timers. Drawing is checked separately by clearing the recorded calls, drawing once
 * and counting what was recorded. The last test needs no widget and checks how UTF-8 is reduced to
 * 8-bit codes.
 */
#include <memory>
#include <string>

#include "UiTestEnv.h"
#include "render/QMSprite.h"
#include "support/FakeClipboard.h"
#include "support/FontBuilder.h"
#include "ui/UIwidgetEdit.h"

namespace {

// The font is built with the page's pointer, so page is declared first: members are destroyed in
// reverse order and the font goes while its page still exists. The panel and the box are plain
// pointers into the widget tree.
class EditBox : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        page.reset(newSpriteFromPixels(16, 16, nullptr));
        // Block 0 holds a-z, A-Z (filled in), the digits and a space.
        font = FontBuilder(20).range('a', 'z', 10).range('0', '9', 10).glyph(' ', 10).build(page.get());
        panel = box(100, 100, 200, 40);
        uiMainRoot->addChild(panel);
        edit = new UIwidgetEdit(panel, font.get(), 32);
        edit->onChange = [this](UIwidgetEdit*) { ++changes; };
        edit->onSubmit = [this](UIwidgetEdit*) { ++submits; };
        // Focus is set directly, without a click, because keys do not reach an unfocused box.
        uiFocusedEdit = edit;
    }

    // Copies up to the first zero, so comparisons also depend on the box terminating its buffer
    // properly.
    std::u16string text() const { return std::u16string(edit->text); }
    // One queued key per update, as the box consumes them.
    void keys(std::initializer_list<int> codes)
    {
        for (int c : codes) {
            input.queue({c});
            edit->update(16);
        }
    }
    // The cast keeps codes above 127 positive where char is signed: \xAB is queued as 171, not
    // -85.
    void typeText(const char* s)
    {
        for (; *s; ++s)
            keys({static_cast<unsigned char>(*s)});
    }

    std::unique_ptr<QMSprite> page;
    std::unique_ptr<UIfont> font;
    UIwidget* panel = nullptr;
    UIwidgetEdit* edit = nullptr;
    int changes = 0;
    int submits = 0;
};

} // namespace

TEST_F(EditBox, ConstructionFollowsTheParent)
{
    EXPECT_EQ(edit->parent, panel);
    EXPECT_EQ(edit->w, 200);
    EXPECT_EQ(edit->h, 40);
    EXPECT_EQ(edit->textFlags, UITEXT_ALIGN_CENTRE | UITEXT_VALIGN_MIDDLE);
    ASSERT_NE(edit->clipRect, nullptr);
    // The clip reaches 32 above the box and 32 below it: 32 + 40 + 32 = 104.
    EXPECT_EQ(edit->clipRect->y, -32);
    EXPECT_EQ(edit->clipRect->h, 104);
    // 32 characters plus the terminating zero.
    EXPECT_EQ(edit->textCapacity, 33);
    EXPECT_EQ(edit->submitGuard, 2000);
}

TEST_F(EditBox, TypingEditingAndTheCaret)
{
    typeText("hello");
    EXPECT_EQ(text(), u"hello");
    EXPECT_EQ(edit->caret, 5u);
    EXPECT_EQ(changes, 5);
    // The caret goes from 5 to 3, then Backspace removes the 'l' before it and leaves it at 2. The
    // Delete that follows removes the character after the caret instead.
    keys({KeyLeft, KeyLeft, KeyBackspace});
    EXPECT_EQ(text(), u"helo");
    EXPECT_EQ(edit->caret, 2u);
    keys({KeyDelete});
    EXPECT_EQ(text(), u"heo");
    keys({KeyRight, KeyRight, KeyRight, KeyDelete});
    EXPECT_EQ(edit->caret, 3u) << "Right stops at the end";
    EXPECT_EQ(text(), u"heo") << "Delete at the end removes nothing";
    changes = 0;
    // The caret starts at 3, so the fourth Left and the Backspace have nothing to do, yet both are
    // counted as changes.
    keys({KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyBackspace});
    EXPECT_EQ(edit->caret, 0u);
    EXPECT_EQ(text(), u"heo");
    EXPECT_EQ(changes, 5) << "every editing key calls onChange, even when it changes nothing";
    typeText("X\"\xAB\xBB");
    EXPECT_EQ(text(), u"Xheo") << "quotes and guillemets are never typed";

    // The caret stands at 1, after the X, so accepted characters go in there; 'd' is not in the
    // list and is dropped.
    edit->allowChars = "abc";
    typeText("abcd");
    EXPECT_EQ(text(), u"Xabcheo");
    edit->allowChars = nullptr;
    edit->denyChars = "e";
    typeText("e1");
    EXPECT_EQ(text(), u"Xabc1heo");
    typeText("\x01");
    EXPECT_EQ(text(), u"Xabc1heo") << "no glyph in the font";
}

TEST_F(EditBox, MaxLengthAndSetText)
{
    // One key more than the box holds; the last is ignored.
    typeText(std::string(33, 'a').c_str());
    EXPECT_EQ(edit->length, 32);
    EXPECT_EQ(text(), std::u16string(32, u'a'));

    edit->setTextRaw(u"short", true);
    EXPECT_EQ(edit->length, 5);
    EXPECT_EQ(edit->caret, 5u);
    EXPECT_EQ(edit->submitGuard, -1);
    const std::u16string longText(40, u'z');
    edit->setTextRaw(longText.c_str(), false);
    EXPECT_EQ(text(), std::u16string(32, u'z'));
    EXPECT_EQ(edit->textCapacity, 33) << "the box keeps its own buffer";
    EXPECT_TRUE(edit->ownsText);

    // The label's tag translation must not replace the box's buffer either.
    edit->setText(u"[B]bold[b] and a long tail that goes past the end", false);
    // The two tags take no room: the 32 characters are counted after they are removed.
    EXPECT_EQ(text(), std::u16string(u"bold and a long tail that goes p"));
    EXPECT_EQ(edit->length, 32);
    EXPECT_EQ(edit->textCapacity, 33);
    keys({'x'});
    EXPECT_EQ(edit->length, 32);
    edit->setTextRaw(nullptr, true);
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(edit->length, 0);
    keys({KeyBackspace, 'q'});
    EXPECT_EQ(text(), u"q");

    // A change callback that replaces the text behind the box's back.
    edit->onChange = [](UIwidgetEdit* e) {
        // The qualified call runs the base class version and bypasses the box's own length limit.
        // The text has 40 characters, so the update that invoked the callback must bring text,
        // length and buffer back into agreement.
        e->UIwidgetT::setTextRaw(u"replaced by a much longer text than fits", true);
    };
    keys({'r'});
    EXPECT_LE(edit->length, 32);
    EXPECT_EQ(edit->textCapacity, 33);
    EXPECT_EQ(std::u16string(edit->text).size(), static_cast<size_t>(edit->length));
}

TEST_F(EditBox, EnterIsGuardedAgainstRepeats)
{
    keys({KeyEnter});
    EXPECT_EQ(submits, 0) << "2000 ms after construction";
    // 125 updates of 16 ms make up the 2000 ms of the initial guard.
    for (int i = 0; i < 125; ++i)
        edit->update(16);
    keys({KeyEnter, KeyEnter});
    EXPECT_EQ(submits, 1) << "a double Enter submits once";
    edit->setTextRaw(u"name", true);
    keys({KeyEnter});
    EXPECT_EQ(submits, 2) << "setting the text lets Enter through at once";
    keys({9});
    EXPECT_EQ(submits, 2);
}

TEST_F(EditBox, PasteFiltersAndBoundsTheClipboardText)
{
    FakeClipboard clip;
    // The literal is split because a hex escape takes every hex digit after it, and the 'e' and
    // 'f' would become part of \xE9.
    clip.text = "ab\"c d\xE9"
                "efghijklmnopqrstuvwxyz0123456789";
    edit->setTextRaw(u"XY", true);
    edit->caret = 1;
    changes = 0;
    keys({22});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->length, 32);
    // The quote and \xE9, which has no glyph, are dropped. That leaves 37 characters for the 30
    // free places between X and Y, so the paste is cut and Y keeps its place at the end.
    EXPECT_EQ(text().substr(0, 9), u"Xabc defg");
    EXPECT_EQ(text().back(), u'Y');
    EXPECT_EQ(clip.openCount, 1);
    EXPECT_EQ(clip.closeCount, 1);

    edit->setTextRaw(u"", true);
    clip.fetches = false;
    keys({22});
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(clip.closeCount, 2) << "an opened clipboard is always closed";

    // No text on offer: the update ends before the automatic fit.
    clip.offers = false;
    edit->textFlags |= UITEXT_SCALED;
    // A marker value: a fit would change it to 1, so finding 0.25 afterwards shows that the fit
    // was not reached.
    edit->scale = 0.25f;
    keys({22});
    EXPECT_FLOAT_EQ(edit->scale, 0.25f);
    keys({'a'});
    EXPECT_FLOAT_EQ(edit->scale, 1.0f);
    clip.offers = true;
    clip.opens = false;
    edit->scale = 0.25f;
    keys({22});
    EXPECT_FLOAT_EQ(edit->scale, 0.25f);
    EXPECT_EQ(clip.openCount, 2);
}

TEST_F(EditBox, ABoxOfNegativeWidthTakesTheSmallestScale)
{
    // A damaged layout's box narrower than even the empty text takes the
    // smallest scale, with no division by the text's width of 0, empty or
    // not; also where the layout's scale leaves the largest below it.
    const struct {
        float minScale, maxScale;
    } cases[] = {{0.25f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minScale);
        // Clears the "ab" left by the previous case, so each case is fitted first with empty text.
        edit->setTextRaw(u"", true);
        edit->w = -5;
        edit->minScale = c.minScale;
        edit->maxScale = c.maxScale;
        edit->textFlags |= UITEXT_SCALED;
        edit->update(16);
        EXPECT_FLOAT_EQ(edit->scale, c.minScale);
        typeText("ab");
        EXPECT_FLOAT_EQ(edit->scale, c.minScale);
    }
}

TEST_F(EditBox, FocusIgnoredKeysAndClicks)
{
    uiFocusedEdit = nullptr;
    keys({'a'});
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(input->keyCount, 1) << "an unfocused box leaves the queue alone";

    uiMainRoot->update(0);
    input.pressAt(150, 110);
    edit->update(16);
    EXPECT_EQ(uiFocusedEdit, edit);
    EXPECT_EQ(input->pressed & MouseLeft, 0) << "the press is taken";
    // The 'a' queued before the click must not be typed once the box gains focus.
    EXPECT_EQ(input->keyCount, 0) << "focus empties the queue";
    EXPECT_TRUE(uiPointerOverClickable);

    edit->ignoreKeys = "\x10";
    keys({KeyEscape});
    EXPECT_EQ(input->keyCount, 1);
    EXPECT_EQ(input->peekKey(), KeyEscape);
    // The ignored Escape is still queued and would otherwise stay ahead of the letters typed next.
    input->clearKeys();

    typeText("abcdef");
    // Centred: text 60 wide in 200, so it starts at 70 from the box's left edge.
    input.pressAt(100 + 70 + 25, 110);
    edit->update(16);
    // 25 into glyphs 10 wide falls within the third one, and the caret goes before it.
    EXPECT_EQ(edit->caret, 2u);

    edit->setEnabled(false);
    input.queue({'z'});
    edit->update(16);
    EXPECT_EQ(text(), u"abcdef");

    // A focused box that goes away leaves no focus behind for the keys to reach.
    edit->setEnabled(true);
    // Removal only detaches the box, so the test has to delete it.
    panel->removeChild(edit);
    delete edit;
    edit = nullptr;
    EXPECT_EQ(uiFocusedEdit, nullptr);
}

TEST_F(EditBox, CaretDrawingAndPassword)
{
    typeText("abc");
    uiMainRoot->update(0);
    // The caret is drawn at 500 and hidden at 399. No update runs before the drawing, so the timer
    // keeps the value set here.
    edit->blinkTimer = 500;
    gfx.clearCalls();
    edit->draw(&gfx);
    auto fills = gfx.callsOf("fillRectColour");
    ASSERT_EQ(fills.size(), 4u);
    // Text 30 wide, centred in 200: caret at 100 + 85 + 30.
    EXPECT_FLOAT_EQ(fills[0].args[0], 215.0f);
    EXPECT_EQ(fills[0].colour, 0xFF000000u);
    EXPECT_EQ(gfx.count("drawLineColour"), 3);
    EXPECT_EQ(gfx.count("translate"), 0);

    edit->blinkTimer = 399;
    gfx.clearCalls();
    edit->draw(&gfx);
    EXPECT_EQ(gfx.count("fillRectColour"), 0);

    // A caret past the right margin shifts the drawing and undoes it.
    edit->setTextRaw(std::u16string(25, u'a').c_str(), true);
    edit->blinkTimer = 500;
    gfx.clearCalls();
    edit->draw(&gfx);
    auto moves = gfx.callsOf("translate");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_FLOAT_EQ(moves[0].args[0], -(moves[1].args[0]));
    EXPECT_FLOAT_EQ(gfx.translateX, 0.0f);

    edit->password = true;
    edit->setTextRaw(u"secret", true);
    gfx.clearCalls();
    edit->draw(&gfx);
    EXPECT_EQ(std::u16string(edit->text), u"secret");
    // The font does have glyphs for the letters of "secret", so a count of 0 shows that the real
    // text was not drawn.
    EXPECT_EQ(gfx.count("drawSpriteCoordsColour"), 0) << "the font has no '*'";

    std::unique_ptr<UIwidget> copy(edit->clone());
    // Checked with ASSERT because the cast below is valid only for this type.
    ASSERT_EQ(copy->getType(), 8);
    auto* e = static_cast<UIwidgetEdit*>(copy.get());
    EXPECT_EQ(std::u16string(e->text), u"secret");
    EXPECT_EQ(e->maxLength, 32);
    EXPECT_FALSE(e->password);
    EXPECT_EQ(e->parent, nullptr);
}

TEST(Clipboard, Utf8IsNarrowedToEightBitCodes)
{
    EXPECT_EQ(narrowUtf8("plain"), "plain");
    // C3 A9 decodes to (3 << 6) | 0x29 = 0xE9, which fits in one byte.
    EXPECT_EQ(narrowUtf8("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(narrowUtf8("a\xE2\x82\xAC"
                         "b"),
              "ab")
        << "the euro sign has no 8-bit code";
    // C0 A1 would decode to 0x21, '!', which must be written as a single byte. The literal is
    // split to keep 'b' out of the hex escape.
    EXPECT_EQ(narrowUtf8("a\xC0\xA1"
                         "b"),
              "ab")
        << "overlong forms are dropped";
    EXPECT_EQ(narrowUtf8("a\xC3"), "a") << "a cut sequence";
    // A continuation byte with no lead byte is skipped and the text after it is kept.
    EXPECT_EQ(narrowUtf8("\x80x"), "x");
    EXPECT_EQ(narrowUtf8(nullptr), "");
}
