#pragma once
// Text widgets: a label with bracketed markup tags, alignment, wrapping and
// automatic fitting (UIwidgetT), and a label that wobbles while the pointer
// is over it (UIwidgetHT).
#include <cstdint>
#include <vector>

#include "ui/UIwidget.h"

class UIfont;

class UIwidgetT : public UIwidget {
public:
    UIwidgetT(const UIrect& rect, UIfont* font, const char16_t* text);
    ~UIwidgetT() override;

    int getType() const override { return 3; }
    UIwidget* clone() const override;
    void drawSelf(QMGraphics* g) override;

    // Sets the text without translating tags: copied into the widget's own
    // buffer, or (without copy) the caller's text is kept and must outlive
    // its use. A null text empties the text.
    virtual void setTextRaw(const char16_t* text, bool copy);
    // Copies the text, turning bracketed tags into markup codes ([B] [b] [I]
    // [i] [#] [#AARRGGBB-as-4-hex] [f] [Fn]); with plain the tags are dropped.
    virtual void setText(const char16_t* text, bool plain);

    // The automatic fit of textFlags 0x10: maxScale, reduced to fit the
    // widget's width (or its box when wrapping), never below minScale.
    void fitText();

    // Never null: an empty text is a zero unit.
    const char16_t* text;
    bool ownsText = false;
    int textCapacity = 0;
    UIfont* font;
    UIfont* inactiveFont;
    unsigned textFlags = 0;
    float scale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    int waveAmplitude = 0;
    float maxScale = 1.0f;
    float minScale = 0.1f;

protected:
    // The tag translation of setText; markup is set when a code was written.
    std::vector<char16_t> translateTags(const char16_t* text, bool plain, bool& markup) const;
    // Makes the widget own exactly n units (terminator included) unless its
    // own buffer already holds them; answers the buffer.
    char16_t* ownBuffer(int n);
    void releaseText();
    void copyTextFieldsInto(UIwidgetT* copy) const;

    char16_t* owned_ = nullptr; // the buffer when ownsText, else null
};

class UIwidgetHT : public UIwidgetT {
public:
    UIwidgetHT(const UIrect& rect, UIfont* font, const char16_t* text);

    int getType() const override { return 5; }
    UIwidget* clone() const override;
    void update(int ms) override;

    int wobblePeriod = 100;
    int wobbleAmplitude = 2;
    int wobbleClock = 0;
    bool wobbleAlways = false;
};

// Length of a zero-terminated UTF-16 text; 0 for null.
int uiTextLength(const char16_t* text);
