#pragma once
// The options page's volume slider and the credits scroller.
#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

namespace widgettype {
constexpr int EditVolumeW = 0x1012;
} // namespace widgettype

// A 0..255 bar set by pressing and dragging. While held it captures the
// mouse; on release it plays a test sound in its category. It lets go of the
// capture whenever it stops being the slider in use (released, disabled,
// detached, or the window deactivated), so no other widget stays blind.
class EditVolumeW : public UIwidget {
public:
    // Placeholder ids that choose the release sound.
    static constexpr int kSfxSlider = 3158;
    static constexpr int kStreamSlider = 3161;
    static constexpr int kAmbientSlider = 3164;

    // Put in front of the placeholder's children.
    explicit EditVolumeW(UIwidget* placeholder);
    ~EditVolumeW() override;
    int getType() const override { return widgettype::EditVolumeW; }
    void update(int ms) override;
    // In place of the widget's own draw: neither its visible bit, its clip,
    // its alpha nor children of its own play a part.
    void draw(QMGraphics* g) override;
    void onDetach() override;

    // Whichever slider holds the capture gives it up (window deactivation).
    static void releaseHeld();

    int value = 255;

private:
    bool inside(float x, float y) const;
    void letGo();
    int soundId_;
};

// Scrolls the placeholder's first child, a tall text, upwards at 40 pixels a
// second and starts it again below the frame once it has left at the top.
class CreditsW : public UIwidget {
public:
    explicit CreditsW(UIwidget* placeholder);
    void update(int ms) override;
    // The text goes just below the frame, shown or hidden.
    void restart(bool show);

private:
    UIwidget* text() const;
};

inline EditVolumeW* sfxVolumeSlider = nullptr;
inline EditVolumeW* ambientVolumeSlider = nullptr;
inline EditVolumeW* streamVolumeSlider = nullptr;
inline CreditsW* creditsScroller = nullptr;

// The options page's Cancel: a full-screen or mute switch changed on the page
// is switched back, the settings backed up when the page opened return, and
// the three volume sliders show them again.
void undoOptionsChanges();

// The three volume sliders show the stored volumes.
void volumeSlidersFromSettings();
