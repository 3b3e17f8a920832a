#pragma once
// The fuse rounds' pass button: a growing button that takes no click while
// its countdown strip runs out, then sends the pass command.
#include "widgets/HudButtons.h"

class FTPassButtonW : public ButtonW {
public:
    static constexpr int kPassCommand = 15;
    FTPassButtonW(UIwidget* placeholder, float minScale, float maxScale);
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    void startCountdown(float seconds);

    float remaining = 1;
    float rate = 0.1f;
};

// The button, built by registerFuseResults; it stays with its placeholder to
// the end, like the widgets that no slot keeps.
inline FTPassButtonW* fusePassButton = nullptr;
