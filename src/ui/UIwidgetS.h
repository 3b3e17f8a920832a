#pragma once
// A scaling group: its subtree is laid out once (a snapshot taken at the
// first update) and re-laid out about the group's anchor at the group's
// scale on every update. Widgets added to the subtree later join the
// snapshot as they are; widgets removed from it leave it.
#include <cstdint>
#include <vector>

#include "ui/UIwidget.h"

class UIwidgetS : public UIwidget {
public:
    explicit UIwidgetS(const UIrect& rect);

    int getType() const override { return 6; }
    UIwidget* clone() const override;
    void update(int ms) override;

    float scale = 1.0f;
    // 0x3 horizontal (0 centre, 2 right, 1 or 3 left), 0xC vertical (0 middle, 8 bottom, 4 or 12 top).
    int anchor = 0;

    struct Entry {
        UIwidget* widget = nullptr;
        UIrect rect;
        float textScale = 1.0f;   // text widgets
        uint32_t imageScales = 0; // image widgets: trunc(sx * 255) | trunc(sy * 255) << 16
    };
    bool snapshotTaken = false;
    std::vector<Entry> snapshot; // this widget first, then the subtree depth first
    float baseX = 0.0f, baseY = 0.0f;
    UIrect lastApplied{-1.0f, -1.0f, -1.0f, -1.0f};
    float lastAppliedScale = 1.0f;

private:
    static Entry entryFor(UIwidget* w);
    void collect(UIwidget* w, std::vector<UIwidget*>& out) const;
};
