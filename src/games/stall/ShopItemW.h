#pragma once
// One item of the Smoothie Stall's shop page: a stall feature (a bit of the
// profile's feature flags). It tints the item's frame by the feature's state
// (owned green, buyable white, out of reach red), pulses it while the pointer
// is on a buyable item, shows the recipe features as a smoothie glass with
// the recipe's name and fruits, and draws the price. The click goes through
// the placeholder's own click id; the item only reports that it is under the
// pointer (hoveredShopItem), for the shop's detail panel.
//
// The item's own visible and enabled bits are cleared, so hit tests find the
// placeholder beneath it; its draw does not test them.
#include <cstdint>

#include "ui/UIwidget.h"

class QMGraphics;
class UIwidgetI;
class UIwidgetT;

// What the item asks of the stall game, which lies above the widgets. The
// game installs them; without them a feature reads as not owned, not offered
// and not affordable, and recipes show their stand-in name.
struct ShopItemHooks {
    bool (*owned)(int bit) = nullptr;
    bool (*offered)(int bit) = nullptr;
    bool (*affordable)(int bit) = nullptr;
    // Recipe `index` of the stall's recipe table: its name and the tile kinds
    // of its two fruits; false for no such recipe.
    bool (*recipe)(int index, const char16_t** name, int* firstKind, int* secondKind) = nullptr;
    // The smoothie glass of a recipe (centre x, bottom y).
    void (*drawRecipeSmoothie)(QMGraphics* g, float x, float y, float alpha, float fill, float scale, int recipe,
                               int style) = nullptr;
};
inline ShopItemHooks shopItemHooks;

class QMGraphics;

// A fruit kind's outline picture at its own size centred on (cx, cy): on the
// shop's recipe cards and beside a map plate's glass.
void drawFruitOutline(QMGraphics* g, int kind, float cx, float cy);

class ShopItemW : public UIwidget {
public:
    // The item's frame colours.
    static constexpr uint32_t kOwnedColour = 0x4040FF40u;
    static constexpr uint32_t kOutOfReachColour = 0xFFFF4040u;

    // It keeps the base type 0, as most game widgets do: nothing asks it.
    ShopItemW(UIwidget* placeholder, int featureBit);
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // The frame picture (the placeholder's child just before the item) and
    // the price caption (the placeholder's third child); null when missing.
    UIwidgetI* frame() const;
    UIwidgetT* priceCaption() const;
    // The frame's colour for the feature's state and the hover pulse now.
    uint32_t frameColour() const;
    // The recipe a recipe feature (bits 1 to 32) shows, else -1.
    int recipeIndex() const;

    int feature;
    bool hovering = false;
    float ramp = 0.0f;
    float pulse = 0.0f;
};

// The item under the pointer in this update step, or null. It is emptied at
// the start of every step, before the widget trees update, through the hover
// mark the stall registers (registerHoverMark, widgets/Installer.h).
inline ShopItemW* hoveredShopItem = nullptr;
