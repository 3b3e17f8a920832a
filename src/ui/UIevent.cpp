/*
 * Builds the UI file's command lists and carries them out. UIeventList::read takes a count and
 * then, per command, a 16-bit code; createUIevent makes the matching object, which reads its own
 * body and looks up its references in the resource set. Firing walks the commands in file order:
 * they write into the widget they hold or call the UIcontext, which can come back here with
 * another list. Commands keep plain pointers to widgets, pictures and sequences, so those must
 * still exist when a list fires.
 */
#include "ui/UIevent.h"

#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "ui/UIFormat.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

namespace {

// Keeps the bits and changes only the sign, so a stored 0xFFFF comes back as -1.
int16_t readS16(QMBuffer& in) { return static_cast<int16_t>(in.readU16()); }

// Runs the body of a read, turning a short read into false.
template <class F>
bool guarded(F&& body)
{
    // The exception arrives as a pointer and has to be released here. Fields assigned before the
    // data ran out keep their new values.
    try {
        return body();
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
}

} // namespace

void UIeventW::readWidget(QMBuffer& in, UIResourceSet& set) { widget = set.resolveWidget(readS16(in)); }

bool UIeventE::read(QMBuffer& in, UIResourceSet&)
{
    return guarded([&] {
        value = readS16(in);
        return true;
    });
}

// ---- 1: picture ----

bool UIeventWImage::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        image = set.images.get(readS16(in));
        return true;
    });
}

void UIeventWImage::fire(UIcontext&)
{
    // The type number is what makes the cast valid; a widget of another type is left alone.
    if (widget && widget->getType() == 10)
        static_cast<UIwidgetI*>(widget)->sprite = image;
}

// ---- 2: source rectangle ----

bool UIeventWImageRect::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        // The rectangle is copied by value, so firing needs no lookup. An index without a
        // rectangle fails the read, and with it the whole list.
        const UIrect* r = set.rects.get(readS16(in));
        if (!r)
            return false;
        rect = *r;
        return true;
    });
}

void UIeventWImageRect::fire(UIcontext&)
{
    if (widget && widget->getType() == 10)
        static_cast<UIwidgetI*>(widget)->sourceRect = rect;
}

// ---- 3: fill colour ----

bool UIeventWColour::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        uint32_t r = in.readU8();
        uint32_t g = in.readU8();
        uint32_t b = in.readU8();
        // The alpha is fixed at opaque: bytes 0x12, 0x34, 0x56 give 0xFF123456. The channels are
        // read in separate statements because their order in the stream matters.
        colour = 0xFF000000u + (r << 16) + (g << 8) + b;
        return true;
    });
}

void UIeventWColour::fire(UIcontext&)
{
    if (widget && widget->getType() == 1)
        static_cast<UIwidgetC*>(widget)->colour = colour;
}

// ---- 4: text ----

UIeventWText::~UIeventWText() { delete[] text; }

bool UIeventWText::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        int16_t n = readS16(in);
        if (n < 0)
            return false;
        // Tested before the allocation, so a damaged count is refused while the old text is still
        // in place: 3 characters need 6 bytes left.
        if (in.remaining() < static_cast<int64_t>(n) * 2)
            return false;
        delete[] text;
        text = new char16_t[n + 1];
        for (int i = 0; i < n; ++i)
            text[i] = static_cast<char16_t>(in.readU16());
        text[n] = 0;
        return true;
    });
}

void UIeventWText::fire(UIcontext&)
{
    // Only the plain label: the wobbling and edit kinds keep their own buffers.
    if (widget && widget->getType() == 3)
        static_cast<UIwidgetT*>(widget)->setTextRaw(text, false);
}

// ---- 5, 7: click ids ----

bool UIeventClickEvent::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        clickId = readS16(in);
        return true;
    });
}

// keep decides what UIwidget::click does after the first click: 0 makes it clear the id, 1 leaves
// the widget armed.
void UIeventClickEvent::arm(int16_t keep)
{
    if (!widget)
        return;
    widget->clickId = clickId;
    widget->keepClickId = keep;
}

void UIeventClickEvent::fire(UIcontext&) { arm(0); }

void UIeventClickEventPersistant::fire(UIcontext&) { arm(1); }

// ---- 6: enable ----

bool UIeventWEnable::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        enable = in.readU8() != 0;
        return true;
    });
}

void UIeventWEnable::fire(UIcontext&)
{
    if (widget)
        widget->setEnabled(enable);
}

// ---- 8: clear click ids ----

bool UIeventClickClearer::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        readWidget(in, set);
        return true;
    });
}

namespace {

// Goes down the whole subtree, so one command disarms a panel with all its buttons. The enabled
// and visible flags stay as they are.
void clearClicks(UIwidget* w)
{
    w->clickId = -1;
    w->keepClickId = 0;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        clearClicks(c);
}

} // namespace

void UIeventClickClearer::fire(UIcontext&)
{
    if (widget)
        clearClicks(widget);
}

// ---- 0x1000, 0x1001, 0x2000 ----

void UIeventUser::fire(UIcontext& context) { context.sendEvent(value); }

void UIeventSystem::fire(UIcontext& context) { context.runEventList(value); }

bool UIeventSequence::read(QMBuffer& in, UIResourceSet& set)
{
    return guarded([&] {
        sequence = set.sequences.get(readS16(in));
        delayed = in.readU8() != 0;
        return true;
    });
}

void UIeventSequence::fire(UIcontext& context)
{
    if (sequence)
        context.startSequence(sequence, delayed);
}

UIevent* createUIevent(int code)
{
    switch (code) {
    case uiformat::EvImage: return new UIeventWImage();
    case uiformat::EvImageRect: return new UIeventWImageRect();
    case uiformat::EvColour: return new UIeventWColour();
    case uiformat::EvText: return new UIeventWText();
    case uiformat::EvClick: return new UIeventClickEvent();
    case uiformat::EvEnable: return new UIeventWEnable();
    case uiformat::EvClickPersistent: return new UIeventClickEventPersistant();
    case uiformat::EvClickClear: return new UIeventClickClearer();
    case uiformat::EvUser: return new UIeventUser();
    case uiformat::EvSystem: return new UIeventSystem();
    case uiformat::EvSequence: return new UIeventSequence();
    default: return nullptr;
    }
}

// ---- UIeventList ----

UIeventList::~UIeventList()
{
    for (int i = 0; i < count; ++i)
        delete commands[i];
    delete[] commands;
}

bool UIeventList::read(QMBuffer& in, UIResourceSet& set)
{
    int16_t n;
    try {
        n = readS16(in);
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    if (n <= 0)
        return true;
    commands = new UIevent*[n]();
    for (int i = 0; i < n; ++i) {
        uint16_t code;
        try {
            code = in.readU16();
        } catch (IOException* e) {
            deleteException(e);
            return false;
        }
        // No body length follows the code, so an unknown command cannot be skipped and the list
        // has to fail.
        UIevent* ev = createUIevent(code);
        if (!ev)
            return false;
        if (!ev->read(in, set)) {
            // Not in the array yet, so the destructor would not find it.
            delete ev;
            return false;
        }
        commands[i] = ev;
        // Raised only once the command is stored, so after a failure the destructor deletes just
        // the commands read so far.
        count = i + 1;
    }
    return true;
}

void UIeventList::fire(UIcontext& context)
{
    // Shared by all lists, since a cycle can pass through several of them. At the limit the call
    // returns without firing, and the outer lists carry on with their next command.
    static int depth = 0;
    if (depth >= uiformat::kMaxEventDepth)
        return;
    ++depth;
    for (int i = 0; i < count; ++i)
        if (commands[i])
            commands[i]->fire(context);
    --depth;
}
