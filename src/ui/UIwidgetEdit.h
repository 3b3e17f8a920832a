#pragma once
// A single-line text entry: caret, key handling, clipboard paste, character
// filtering and a guard against repeated submits. It always owns a buffer of
// maxLength + 1 units and keeps length and caret inside it, whatever text
// is set on it.
#include <functional>

#include "ui/UIwidgetT.h"

class UIwidgetEdit : public UIwidgetT {
public:
    using Callback = std::function<void(UIwidgetEdit*)>;

    // Sized like the parent and appended to it.
    UIwidgetEdit(UIwidget* parent, UIfont* font, int maxLength);
    // Of the given rectangle, not appended anywhere.
    UIwidgetEdit(const UIrect& rect, UIfont* font, int maxLength);
    ~UIwidgetEdit() override;

    int getType() const override { return 8; }
    UIwidget* clone() const override;
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    // Cut to maxLength; length and caret at its end; Enter is accepted at once.
    void setTextRaw(const char16_t* text, bool copy) override;
    // Tags are stripped, then the text is set as by setTextRaw.
    void setText(const char16_t* text, bool plain) override;

    // Cut to maxLength; length and caret at its end.
    void copyText(const char16_t* text);
    bool isIgnoredKey(int code) const;
    bool isAllowedChar(int c) const;

    bool password = false;
    unsigned caret = 0;
    int maxLength;
    int length = 0;
    int blinkTimer = 0;
    const char* allowChars = nullptr; // borrowed; only these may be typed
    const char* denyChars = nullptr;  // borrowed; never typed
    const char* ignoreKeys = nullptr; // borrowed; key codes left in the queue
    int submitGuard = 2000;
    int submitGuardPeriod = 2000;
    Callback onSubmit;
    Callback onChange;

private:
    void init(int maxLength);
    void insertAt(char16_t c);
    // After a callback: the text may have been changed behind the box's back.
    void resync();
    // Answers false when the update must end at once (no clipboard text).
    bool paste();
    void changed()
    {
        if (onChange)
            onChange(this);
        resync();
    }
};

// The edit box that receives keys, or null.
extern UIwidgetEdit* uiFocusedEdit;
