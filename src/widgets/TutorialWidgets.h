#pragma once
// What shows the player what to do or what to aim for: the tutorials' neon
// bubble text and the bobbing neon arrow.
#include <string>

#include "render/GDMath.h"
#include "ui/UIwidget.h"

// Flickering neon text, optionally with a small arrow under it. Made without
// a placeholder; the tutorials attach, size and place it. The text band's
// bottom lies 40 pixels above the widget's bottom and the arrow fills that gap.
class TutInfoW : public UIwidget {
public:
    static constexpr int kType = 0x100A;
    explicit TutInfoW(const UIrect& rect = UIrect{0, 0, 128, 128});
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // A text that differs from the shown one restarts the fade-in; the same
    // text keeps it. The text is copied (null reads as empty).
    void setText(const char16_t* text, bool icon);

    float fade = 0;    // 0..1, fade-in of the current text
    float flicker = 0; // 0..5, a cycle of 2.5 s
    // The neon's buzz between its flashes (0.9..1) and the offsets of the
    // ghost under the text and under the icon (-1..1), drawn each step so
    // that the draw only reads them.
    float buzz = 1;
    Vec2 textJitter{0.0f, 0.0f};
    Vec2 iconJitter{0.0f, 0.0f};
    bool showIcon = false;
    std::u16string text;
};

// An arrow that bobs along its direction: the picture's bottom edge faces it.
class NeonArrowW : public UIwidget {
public:
    static constexpr int kType = 0x100B;
    explicit NeonArrowW(UIwidget* placeholder);
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    float phase = 0;             // radians
    Vec2 direction{0.0f, -1.0f}; // a unit vector; upward as made
};
