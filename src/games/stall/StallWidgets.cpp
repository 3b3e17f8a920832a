/*
 * Describes, as GameWidget records, which layout placeholders the stall builds on or adjusts, and
 * hands each record to registerGameWidget. Where make returns null it has only changed the
 * placeholder's children; otherwise it returns the new widget built on the placeholder. A check
 * returns null when the layout has the shape its make or the shop code relies on, and otherwise a
 * text naming what is needed. The forget callbacks and the hover mark clear the global pointers
 * through which other code reaches these widgets.
 */
#include "games/stall/StallWidgets.h"

#include "games/stall/EjectW.h"
#include "games/stall/OrderW.h"
#include "games/stall/ShopItemW.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/Installer.h"
#include "widgets/WidgetHelpers.h"

using namespace uires;

namespace {

// The shop's items, one per feature bit; they stay with their placeholders
// to the end.
struct StallItem {
    int id;
    // Goes into the record's arg; make passes its int argument on to ShopItemW as the feature bit.
    int bit;
};
// Each id must stay paired with the same bit as in the shop's price table, because the shop finds
// an item's feature by looking up the widget of each bit.
constexpr StallItem kStallItems[13] = {
    {wid::W_STALL_ITEM_1, 1},       {wid::W_STALL_ITEM_2, 2},       {wid::W_STALL_ITEM_4, 4},
    {wid::W_STALL_ITEM_8, 8},       {wid::W_STALL_ITEM_16, 16},     {wid::W_STALL_ITEM_32, 32},
    {wid::W_STALL_ITEM_64, 64},     {wid::W_STALL_ITEM_128, 128},   {wid::W_STALL_ITEM_256, 256},
    {wid::W_STALL_ITEM_512, 512},   {wid::W_STALL_ITEM_1024, 1024}, {wid::W_STALL_ITEM_2048, 2048},
    {wid::W_STALL_ITEM_4096, 4096},
};

// An item needs its three texts first and its frame picture last.
const char* checkStallItem(UIwidget* p, int)
{
    // The shop reads these children by position: the first is the title, the second the
    // description, and the third takes the price that openShop writes.
    UIwidget* c = p->firstChild;
    bool threeTexts = true;
    for (int i = 0; i < 3; ++i, c = c ? c->nextSibling : nullptr)
        threeTexts = threeTexts && asText(c);
    // Walking to the end allows further children between the three texts and the picture; only the
    // last one has to be an image.
    UIwidget* last = p->firstChild;
    while (last && last->nextSibling)
        last = last->nextSibling;
    return threeTexts && asImage(last) ? nullptr : "three texts and a last picture";
}

// The customers' cards, whose first two children (the customer and the card
// behind) show at 0.6 of their size.
constexpr int kCustomerTrees[] = {tree::TREE_CUSTOMER_0, tree::TREE_CUSTOMER_1, tree::TREE_CUSTOMER_2,
                                  tree::TREE_CUSTOMER_3, tree::TREE_CUSTOMER_4, tree::TREE_CUSTOMER_5,
                                  tree::TREE_CUSTOMER_6};

constexpr int kHelpIce[] = {wid::W_HELP_ICE_0, wid::W_HELP_ICE_1, wid::W_HELP_ICE_2, wid::W_HELP_ICE_3,
                            wid::W_HELP_ICE_4, wid::W_HELP_ICE_5, wid::W_HELP_ICE_6};

} // namespace

// The lambdas capture nothing, so whatever differs between the records of one loop has to travel
// in the tree, id or arg field.
void registerStallWidgets()
{
    // The ice cubes of the help page on the stall's ice each show inside
    // their own frame.
    for (int id : kHelpIce) {
        GameWidget ice;
        ice.tree = tree::TREE_HELP_SMOOTHIE_3;
        ice.id = id;
        ice.row = kRowClips;
        ice.make = [](UIwidget* p, int) -> UIwidget* {
            clipToOwnSize(p->firstChild->firstChild);
            return nullptr;
        };
        // The make above follows two firstChild links without testing them, so both must be
        // demanded here.
        ice.check = [](UIwidget* p, int) -> const char* {
            return p->firstChild && p->firstChild->firstChild ? nullptr : "a first child's first child to clip";
        };
        registerGameWidget(ice);
    }
    for (int t : kCustomerTrees) {
        GameWidget customer;
        customer.tree = t;
        customer.row = kRowScaling;
        customer.make = [](UIwidget* p, int) -> UIwidget* {
            scaleFirstTwoChildren(p, 0.6f);
            return nullptr;
        };
        customer.check = [](UIwidget* p, int) -> const char* {
            return p->firstChild && p->firstChild->nextSibling ? nullptr : "two children";
        };
        registerGameWidget(customer);
    }
    GameWidget order;
    order.tree = tree::TREE_LEVEL_UI;
    order.id = wid::W_HUD_ORDER;
    order.row = 9;
    order.make = [](UIwidget* p, int) -> UIwidget* { return hudOrder = new OrderW(p); };
    order.kept = true;
    // hudOrder is a plain pointer set by make, so it is nulled here to keep later readers from
    // following it to a widget that is gone.
    order.forget = [] { hudOrder = nullptr; };
    registerGameWidget(order);
    GameWidget eject;
    eject.tree = tree::TREE_EJECT;
    eject.row = 21;
    eject.make = [](UIwidget* p, int) -> UIwidget* { return stallEjectButton = new EjectW(p); };
    eject.kept = true;
    eject.forget = [] { stallEjectButton = nullptr; };
    registerGameWidget(eject);
    for (const StallItem& entry : kStallItems) {
        GameWidget item;
        item.tree = tree::TREE_SMOOTHIE_SHOP;
        item.id = entry.id;
        item.row = 44;
        item.make = [](UIwidget* p, int bit) -> UIwidget* { return new ShopItemW(p, bit); };
        item.arg = entry.bit;
        // All the items share this one pointer. Once it is null, updateShopDetail finds no target
        // and turns the panel back to its own title and hint.
        item.forget = [] { hoveredShopItem = nullptr; };
        item.check = checkStallItem;
        registerGameWidget(item);
    }
    // The item under the pointer is marked afresh in every step.
    registerHoverMark([] { hoveredShopItem = nullptr; });
}
