#pragma once
// Picture widgets: UIwidgetI draws a sprite region stretched, tiled or
// flipped; UIwidgetIM turns the picture widgets below it into a button with
// normal, hover, disabled and pressed pictures by substituting sprites while
// its subtree draws.
#include <cstdint>

#include "ui/UIwidget.h"

class QMSprite;

// While an image map draws: picture widgets showing `replace` show
// `replacement` instead (with `rect` as source when set). All null otherwise.
struct UIimageSubstitution {
    QMSprite* replace = nullptr;
    QMSprite* replacement = nullptr;
    const UIrect* rect = nullptr;
};
extern UIimageSubstitution uiImageSubstitution;

class UIwidgetI : public UIwidget {
public:
    enum ImageFlag : uint16_t {
        Tile = 0x1,
        FlipH = 0x2,
        FlipV = 0x4,
        UseScaleX = 0x8,
        UseScaleY = 0x10,
    };
    // More tiles than this on one axis are not drawn; no sane layout needs them.
    static constexpr int kMaxTiles = 4096;

    UIwidgetI(const UIrect& rect, QMSprite* sprite, const UIrect& source);

    int getType() const override { return 10; }
    UIwidget* clone() const override;
    void drawSelf(QMGraphics* g) override;

    QMSprite* sprite;
    uint16_t imageFlags = 0;
    UIrect sourceRect;
    uint32_t colour = 0xFFFFFFFFu;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

private:
    void drawScaledTiles(QMGraphics* g, QMSprite* s, uint32_t c, const UIrect& src) const;
    void drawPlainTiles(QMGraphics* g, QMSprite* s, uint32_t c, const UIrect& src) const;
};

class UIwidgetIM : public UIwidget {
public:
    enum State { Normal = 0, Hover, Disabled, Pressed, StateCount };
    struct Triple {
        QMSprite* replace = nullptr;
        QMSprite* replacement = nullptr;
        const UIrect* rect = nullptr; // borrowed from the resource set
    };

    explicit UIwidgetIM(const UIrect& rect);

    int getType() const override { return 9; }
    UIwidget* clone() const override;
    void draw(QMGraphics* g) override;

    Triple states[StateCount];
};
