#pragma once
// The scenery's small animations: flickering torch glows, buttons that pulse
// while hovered, palm leaves swaying about their stems, twinkles every few
// seconds and the scrolling lava. The installer places them; afterwards only
// setupLeafAngles addresses the leaves.
#include <cstdint>

#include "ui/UIwidget.h"

class UIwidgetI;

// A glow twice the widget's size over a torch, breathing by up to a tenth.
class TorchW : public UIwidget {
public:
    static constexpr int kType = 0x100C;
    explicit TorchW(UIwidget* placeholder, uint32_t colour = 0xFFFFFFFFu);
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    float flicker;
    uint32_t colour;
};

// Eases its scaling-group placeholder between two scales while the pointer is
// on it and shrinks it back afterwards. Never drawn or hit itself.
class PulserW : public UIwidget {
public:
    static constexpr int kType = 0x100F;
    // A placeholder that is no scaling group gets a pulser that does nothing.
    PulserW(UIwidget* placeholder, float minScale, float maxScale, int periodMs, int anchor);
    int getType() const override { return kType; }
    UIwidget* clone() const override { return nullptr; }
    void update(int ms) override;

    int time = 0;
    int periodMs;
    float minScale, maxScale;
    float scale;
    bool hovering = false;
};

// A palm leaf: its picture (the placeholder's first child) hidden and drawn
// turned about a pivot (that picture's first child).
class LeafW : public UIwidget {
public:
    static constexpr int kType = 0x1013;
    // Why the placeholder cannot carry a leaf, or null when it can.
    static const char* checkChildren(const UIwidget* placeholder);
    // A placeholder that fails checkChildren gets a leaf that draws nothing.
    LeafW(UIwidget* placeholder, float minAngle, float maxAngle);
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;
    // The leaf's angle in degrees for its phase.
    float angle() const;

    UIwidgetI* leaf = nullptr;
    UIwidget* pivot = nullptr;
    float minAngle, range;
    float phase;
    float speed = 0; // cycles per second; a leaf nobody sets stands still
};

// A twinkle at the widget's centre, queued as a glow, after a pause of 2 to 7 s.
class SparkleW : public UIwidget {
public:
    static constexpr int kType = 0x1014;
    explicit SparkleW(UIwidget* placeholder);
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    float t = 0;
    float wait;
};

// The lava texture over the widget, drifting sideways and repeating.
class LavaW : public UIwidget {
public:
    static constexpr int kType = 0x1015;
    explicit LavaW(UIwidget* placeholder);
    int getType() const override { return kType; }
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    float scroll = 0.1f;
};

// Staggers the swing of the first five leaves of each leaf group (the others
// keep standing still).
void setupLeafAngles();
