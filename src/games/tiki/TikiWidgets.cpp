/*
 * Describes the six push arrows and the shop items to the game widget registry. Each entry names
 * its layout place, how to build the widget there, how to check the placeholder and how to forget
 * the result. The built widgets are reached through the global arrays tikiArrowButtons and
 * tikiShopItems.
 */
#include "games/tiki/TikiWidgets.h"

#include "games/tiki/ArrowButtonW.h"
#include "games/tiki/TikiShopItemW.h"
#include "state/TikiPowers.h"
#include "ui/UINames.h"
#include "widgets/Installer.h"

using namespace uires;

void registerTikiWidgets()
{
    // Each arrow glows on the first child of its placeholder.
    const int arrows[6] = {wid::W_TIKI_ARROW_0, wid::W_TIKI_ARROW_1, wid::W_TIKI_ARROW_2,
                           wid::W_TIKI_ARROW_3, wid::W_TIKI_ARROW_4, wid::W_TIKI_ARROW_5};
    for (int i = 0; i < 6; ++i) {
        GameWidget arrow;
        arrow.tree = tree::TREE_TIKI_ARROWS;
        arrow.id = arrows[i];
        arrow.row = 43;
        // The lambda captures nothing; the index reaches it as n through arg. It reads the first
        // child directly, which is the child that check asks for.
        arrow.make = [](UIwidget* p, int n) -> UIwidget* {
            return tikiArrowButtons[n] = new ArrowButtonW(p->firstChild);
        };
        arrow.arg = i;
        arrow.kept = true;
        arrow.forget = [] {
            for (ArrowButtonW*& a : tikiArrowButtons)
                a = nullptr;
        };
        arrow.check = [](UIwidget* p, int) -> const char* { return p->firstChild ? nullptr : "a first child"; };
        registerGameWidget(arrow);
    }
    // The power shop's items, by power.
    for (int i = 0; i < tikipower::kCount; ++i) {
        GameWidget item;
        item.tree = tree::TREE_TIKI_SHOP;
        item.id = tikipower::kPowers[i].shopItem;
        item.row = 45;
        item.make = [](UIwidget* p, int power) -> UIwidget* {
            return tikiShopItems[power] = new TikiShopItemW(p, power);
        };
        item.arg = i;
        item.kept = true;
        item.forget = [] {
            for (TikiShopItemW*& s : tikiShopItems)
                s = nullptr;
            // This points at one of the items just forgotten, so it has to be cleared with them.
            hoveredTikiShopItem = nullptr;
        };
        item.check = [](UIwidget* p, int) { return TikiShopItemW::checkChildren(p); };
        registerGameWidget(item);
    }
    // The item under the pointer is marked afresh in every step.
    registerHoverMark([] { hoveredTikiShopItem = nullptr; });
}
