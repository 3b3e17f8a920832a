#pragma once
// Event lists: short scripts from the UI file whose commands change widgets
// (picture, source rectangle, colour, text, click id, enabled state), send a
// value to the listener, run another list or start a sequence. References
// are resolved once, when the file is read.
#include <cstdint>

#include "render/UIrect.h"

class QMBuffer;
class QMSprite;
class UIResourceSet;
class UISequence;
class UIwidget;
struct UIcontext;

class UIevent {
public:
    virtual ~UIevent() = default;
    virtual int getType() const = 0;
    // Reads the body after the code and resolves its references; false on a
    // short read or a reference the file must not break.
    virtual bool read(QMBuffer& in, UIResourceSet& set) = 0;
    virtual void fire(UIcontext& context) = 0;
};

// Commands aimed at one widget, found by UIResourceTable::findWidget.
class UIeventW : public UIevent {
public:
    UIwidget* widget = nullptr; // null: the id found nothing, firing does nothing

protected:
    void readWidget(QMBuffer& in, UIResourceSet& set);
};

// Commands carrying one 16-bit value.
class UIeventE : public UIevent {
public:
    int16_t value = 0;
    bool read(QMBuffer& in, UIResourceSet& set) override;
};

class UIeventWImage : public UIeventW {
public:
    QMSprite* image = nullptr;
    int getType() const override { return 1; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

class UIeventWImageRect : public UIeventW {
public:
    UIrect rect;
    int getType() const override { return 2; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

class UIeventWColour : public UIeventW {
public:
    uint32_t colour = 0xFF000000u;
    int getType() const override { return 3; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

// The widget borrows the command's text, so the command keeps it,
// zero-terminated, for its whole life.
class UIeventWText : public UIeventW {
public:
    char16_t* text = nullptr;
    ~UIeventWText() override;
    int getType() const override { return 4; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

class UIeventClickEvent : public UIeventW {
public:
    int16_t clickId = -1;
    int getType() const override { return 5; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;

protected:
    void arm(int16_t keep);
};

class UIeventWEnable : public UIeventW {
public:
    bool enable = true;
    int getType() const override { return 6; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

class UIeventClickEventPersistant : public UIeventClickEvent {
public:
    int getType() const override { return 7; }
    void fire(UIcontext& context) override;
};

class UIeventClickClearer : public UIeventW {
public:
    int getType() const override { return 8; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

class UIeventUser : public UIeventE {
public:
    int getType() const override { return 0x1000; }
    void fire(UIcontext& context) override;
};

class UIeventSystem : public UIeventE {
public:
    int getType() const override { return 0x1001; }
    void fire(UIcontext& context) override;
};

class UIeventSequence : public UIevent {
public:
    UISequence* sequence = nullptr; // null: the index named nothing
    bool delayed = false;
    int getType() const override { return 0x2000; }
    bool read(QMBuffer& in, UIResourceSet& set) override;
    void fire(UIcontext& context) override;
};

// A new command of the class for that file code, or null for any other code.
UIevent* createUIevent(int code);

class UIeventList {
public:
    UIeventList() = default;
    ~UIeventList();
    UIeventList(const UIeventList&) = delete;
    UIeventList& operator=(const UIeventList&) = delete;

    // A count of 0 or less gives an empty list. An unknown code or a command
    // that fails to read fails the list.
    bool read(QMBuffer& in, UIResourceSet& set);
    // Every command in file order. Lists run from inside lists stop nesting
    // at a fixed depth, so a cycle in the file cannot overflow the stack.
    void fire(UIcontext& context);

    int count = 0;
    UIevent** commands = nullptr;
};
