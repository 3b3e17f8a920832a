#pragma once
// One item of the tiki power shop, built on its placeholder on the shop page.
// The placeholder's first child holds the power's texts (title, description,
// price caption), its second child starts the chain of the power's tiki
// pictures (each the first child of the one before) and its third holds the
// level pips (a backing, then one pip per level). The item dims the pictures
// while the power is locked or out of reach, turns two light rays behind them
// while the pointer is on an item it can buy, shows the owned levels, draws
// the price, and bursts into particles when the power is bought. The pointer's
// item is hoveredTikiShopItem, which the shop's info panel shows.
#include "ui/UIwidget.h"

class TikiShopItemW : public UIwidget {
public:
    TikiShopItemW(UIwidget* placeholder, int power);
    void update(int ms) override;
    void draw(QMGraphics* g) override;

    // The purchase burst from the item's centre into the games' particles.
    void burst();

    // The placeholder's picture chain, its pip group, its price caption (null
    // when the layout lacks them).
    UIwidget* chain() const;
    UIwidget* pips() const;
    UIwidget* priceCaption() const;
    // Whether the layout gives the item what it reads: the texts (three), a
    // picture, and the pip group.
    static const char* checkChildren(const UIwidget* placeholder);

    int power;
    bool hovered = false;
    float glow = 0;
    float phase = 0;
    float brightness = 1;
};

// The power shop's nine items by power, built by registerTikiWidgets, and
// the one under the pointer in this step (forgotten by the game's step before
// the trees update, set by the item).
inline TikiShopItemW* tikiShopItems[9] = {};
inline TikiShopItemW* hoveredTikiShopItem = nullptr;
