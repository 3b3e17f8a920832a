#include "games/stall/StallShop.h"
#include "ui/UILookup.h"

#include <algorithm>

#include "games/GameHooks.h"
#include "games/stall/FruitGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "games/stall/ShopItemW.h"
#include "widgets/WidgetHelpers.h"

namespace {

using namespace uires;

// One row of the shop: the bit, its item on the page, its select command,
// its price (the first purchase for the stocked two).
struct Feature {
    int bit;
    int widget;
    int command;
    int price;
};

constexpr Feature kFeatures[stallfeature::kCount] = {
    {1, wid::W_STALL_ITEM_1, evl::EVL_SHOP_SELECT_0, 250},
    {2, wid::W_STALL_ITEM_2, evl::EVL_SHOP_SELECT_1, 500},
    {4, wid::W_STALL_ITEM_4, evl::EVL_SHOP_SELECT_2, 750},
    {8, wid::W_STALL_ITEM_8, evl::EVL_SHOP_SELECT_3, 1000},
    {16, wid::W_STALL_ITEM_16, evl::EVL_SHOP_SELECT_4, 1500},
    {32, wid::W_STALL_ITEM_32, evl::EVL_SHOP_SELECT_5, 2000},
    {64, wid::W_STALL_ITEM_64, evl::EVL_SHOP_SELECT_6, 1000},
    {128, wid::W_STALL_ITEM_128, evl::EVL_SHOP_SELECT_7, 150},
    {256, wid::W_STALL_ITEM_256, evl::EVL_SHOP_SELECT_8, 500},
    {512, wid::W_STALL_ITEM_512, evl::EVL_SHOP_SELECT_9, 500},
    {1024, wid::W_STALL_ITEM_1024, evl::EVL_SHOP_SELECT_10, 1500},
    {2048, wid::W_STALL_ITEM_2048, evl::EVL_SHOP_SELECT_11, 750},
    {4096, wid::W_STALL_ITEM_4096, evl::EVL_SHOP_SELECT_12, 2000},
};

// The running level's shop (the idle record's outside a stall level).
StallShopState& shopState() { return FruitGame::run().shop; }

const Feature* feature(int bit)
{
    for (const Feature& f : kFeatures)
        if (f.bit == bit)
            return &f;
    return nullptr;
}

// The stock of a stocked feature (-1 before its first purchase); other
// features have none.
int stockOf(const PelnoraProfile& p, int bit)
{
    if (bit == stallfeature::kBooster)
        return p.specialStock;
    if (bit == stallfeature::kIce)
        return p.iceStock;
    return -1;
}

bool hasFlag(const PelnoraProfile* p, int bit) { return p && (p->featureFlags & bit) != 0; }

bool fruitLevelDone(const PelnoraProfile* p, int index) { return p && p->fruitSet.isCompleted(index); }

// Whether a stocked item's stock was bought before: its description then
// reads as a refill (the description's own first child, when it has one).
bool boughtBefore(int bit)
{
    const PelnoraProfile* p = currentProfile();
    return p && stockOf(*p, bit) >= 0;
}

int bitOfItem(const UIwidget* item)
{
    for (const Feature& f : kFeatures)
        if (item && stallFeatureWidget(f.bit) == item)
            return f.bit;
    return 0;
}

UIwidget* nthChild(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (int i = 0; c && i < n; ++i)
        c = c->nextSibling;
    return c;
}

const char16_t* textOf(UIwidget* w)
{
    UIwidgetT* t = asText(w);
    return t ? t->text : u"";
}

// The item's description: its second child, or for a stocked item bought
// before that child's own first child when it has one.
const char16_t* descriptionOf(UIwidget* item, bool bought)
{
    UIwidget* d = nthChild(item, 1);
    if (bought && d && d->firstChild)
        return textOf(d->firstChild);
    return textOf(d);
}

void setText(UIwidget* w, const char16_t* text)
{
    if (UIwidgetT* t = asText(w))
        t->setTextRaw(text ? text : u"", true);
}

UIwidget* shopWidget(int id) { return uiResources ? uiResources->findWidget(tree::TREE_SMOOTHIE_SHOP, id) : nullptr; }

void writeMoney()
{
    const PelnoraProfile* p = currentProfile();
    char16_t text[32];
    formatThousands(text, 32, p ? p->money : 0);
    setText(shopWidget(wid::W_STALL_SHOP_MONEY), text);
}

// The detail panel's texts for the item it now shows.
void fillDetail()
{
    StallShopState& shop = shopState();
    UIwidget* item = shop.shownItem;
    const int bit = bitOfItem(item);
    if (!item || !bit) {
        setText(shopWidget(wid::W_STALL_DETAIL_TITLE), uiTextOrEmpty(str::STR_STALL_SHOP_TITLE));
        setText(shopWidget(wid::W_STALL_DETAIL_TEXT), uiTextOrEmpty(str::STR_STALL_SHOP_HINT));
        setText(shopWidget(wid::W_STALL_DETAIL_STATUS), u"");
        return;
    }
    setText(shopWidget(wid::W_STALL_DETAIL_TITLE), textOf(item->firstChild));
    setText(shopWidget(wid::W_STALL_DETAIL_TEXT), descriptionOf(item, shop.shownBoughtBefore));
    int status = str::STR_STALL_NOT_OFFERED;
    if (isStallFeatureOwned(bit))
        status = str::STR_STALL_OWNED;
    else if (isStallFeatureOffered(bit))
        status = canAffordStallFeature(bit) ? str::STR_STALL_BUYABLE : str::STR_STALL_TOO_DEAR;
    setText(shopWidget(wid::W_STALL_DETAIL_STATUS), uiTextOrEmpty(status));
}

void resetDetail()
{
    StallShopState& shop = shopState();
    shop.shownItem = shop.nextItem = nullptr;
    shop.shownBoughtBefore = shop.nextBoughtBefore = false;
    shop.shopPanelFade = 0.0f;
    shop.fadingIn = false;
}

// The two capacity features give the counter a fourth and a fifth spot.
void featureBought(int bit)
{
    if ((bit == 2048 || bit == 4096) && stallShopHooks.setMaxCustomers)
        stallShopHooks.setMaxCustomers(bit == 2048 ? 4.0f : 5.0f);
}

} // namespace

int stallFeaturePrice(int bit)
{
    const Feature* f = feature(bit);
    if (!f)
        return -1;
    const PelnoraProfile* p = currentProfile();
    const int stock = p ? stockOf(*p, bit) : -1;
    if (stock >= 0)
        return 50 - 5 * stock;
    return f->price;
}

bool isStallFeatureOwned(int bit)
{
    const PelnoraProfile* p = currentProfile();
    if (!p || !feature(bit))
        return false;
    if (bit == stallfeature::kBooster || bit == stallfeature::kIce)
        return stockOf(*p, bit) == stallfeature::kFullStock;
    return hasFlag(p, bit);
}

bool isStallFeatureOffered(int bit)
{
    const PelnoraProfile* p = currentProfile();
    switch (bit) {
    case 2: return hasFlag(p, 1) && fruitLevelDone(p, 1);
    case 4: return hasFlag(p, 2) && fruitLevelDone(p, 2);
    case 8: return hasFlag(p, 4) && fruitLevelDone(p, 8);
    case 16: return hasFlag(p, 8) && fruitLevelDone(p, 9);
    case 32: return hasFlag(p, 16) && fruitLevelDone(p, 17);
    case stallfeature::kRightTube: return hasFlag(p, stallfeature::kLeftTube);
    case stallfeature::kFifthSpot: return hasFlag(p, stallfeature::kFourthSpot);
    default: return feature(bit) != nullptr;
    }
}

bool canAffordStallFeature(int bit)
{
    const PelnoraProfile* p = currentProfile();
    const int price = stallFeaturePrice(bit);
    return p && price >= 0 && p->money >= price;
}

UIwidget* stallFeatureWidget(int bit)
{
    const Feature* f = feature(bit);
    return f ? shopWidget(f->widget) : nullptr;
}

int stallFeatureOfCommand(int id)
{
    for (const Feature& f : kFeatures)
        if (f.command == id)
            return f.bit;
    return 0;
}

void openShop()
{
    installStallShop();
    // Twice, as the panel may have been half way through a turn: the first
    // drops the item it turned to, the second the one it showed.
    resetDetail();
    resetDetail();
    char16_t text[32];
    for (const Feature& f : kFeatures) {
        formatThousands(text, 32, stallFeaturePrice(f.bit));
        setText(nthChild(stallFeatureWidget(f.bit), 2), text);
    }
    games::startScreenSequence(seq::SEQ_STALL_SHOP_OPEN);
    writeMoney();
    LevelState::shopOpen = 1;
    updateShop(100.0f);
}

void updateShop(float dt)
{
    writeMoney();
    for (const Feature& f : kFeatures)
        if (UIwidget* w = stallFeatureWidget(f.bit))
            w->alpha = 256;
    updateShopDetail(dt);
}

void updateShopDetail(float dt)
{
    StallShopState& shop = shopState();
    UIwidget* target = hoveredShopItem ? hoveredShopItem->parent : nullptr;
    if (target && !bitOfItem(target))
        target = nullptr;
    if (target != shop.nextItem) {
        shop.nextItem = target;
        shop.nextBoughtBefore = target && boughtBefore(bitOfItem(target));
        shop.fadingIn = false;
    }
    constexpr float kRate = 4.0f;
    float left = std::max(dt, 0.0f);
    if (!shop.fadingIn) {
        const float out = shop.shopPanelFade / kRate;
        if (left < out) {
            shop.shopPanelFade -= kRate * left;
            left = 0;
        } else {
            // Out: the panel turns to the next item and comes back with what
            // is left of the step.
            left -= out;
            shop.shopPanelFade = 0.0f;
            shop.fadingIn = true;
            shop.shownItem = shop.nextItem;
            shop.shownBoughtBefore = shop.nextBoughtBefore;
            fillDetail();
        }
    }
    if (shop.fadingIn)
        shop.shopPanelFade = std::min(1.0f, shop.shopPanelFade + kRate * left);
    if (UIwidget* panel = shopWidget(wid::W_STALL_SHOP_DETAIL))
        panel->alpha = static_cast<int>(shop.shopPanelFade * 256);
}

void selectFeature(int bit)
{
    StallShopState& shop = shopState();
    UIwidget* item = stallFeatureWidget(bit);
    if (!item || isStallFeatureOwned(bit) || !isStallFeatureOffered(bit) || !canAffordStallFeature(bit))
        return;
    shop.selectedFeature = bit;
    // The confirmation dialog the stall shares with the tiki shop.
    UIResourceSet* ui = uiResources;
    setText(ui->findWidget(tree::TREE_SHOP_DIALOG, wid::W_SHOP_DIALOG_TITLE), textOf(nthChild(item, 0)));
    setText(ui->findWidget(tree::TREE_SHOP_DIALOG, wid::W_SHOP_DIALOG_TEXT), descriptionOf(item, boughtBefore(bit)));
    setText(ui->findWidget(tree::TREE_SHOP_DIALOG, wid::W_SHOP_DIALOG_PRICE), textOf(nthChild(item, 2)));
    games::startScreenSequence(seq::SEQ_SHOP_DIALOG_OPEN);
}

void buySelected()
{
    StallShopState& shop = shopState();
    const int bit = shop.selectedFeature;
    shop.selectedFeature = -1;
    PelnoraProfile* p = currentProfile();
    // The money may have changed since the dialog opened: what the player
    // can no longer afford (or now owns) is not sold.
    if (!p || !feature(bit) || isStallFeatureOwned(bit) || !canAffordStallFeature(bit))
        return;
    installStallShop();
    if (!p->buyFeature(bit))
        return;
    playSample("sfx\\spend.wav", 0.5f);
    if (bit == stallfeature::kLeftTube || bit == stallfeature::kRightTube) {
        if (stallShopHooks.enableFeedTube)
            stallShopHooks.enableFeedTube(bit == stallfeature::kLeftTube ? 0 : 5);
        playSample("sfx\\motor_s.wav", 0.15f);
    }
}

void closeShop()
{
    if (!LevelState::shopOpen)
        return;
    LevelState::shopOpen = 0;
    shopState().selectedFeature = -1;
    games::startScreenSequence(seq::SEQ_STALL_SHOP_CLOSE);
}

void installStallShop()
{
    stateHooks.stallFeaturePrice = stallFeaturePrice;
    stateHooks.stallFeatureBought = featureBought;
    shopItemHooks.owned = isStallFeatureOwned;
    shopItemHooks.offered = isStallFeatureOffered;
    shopItemHooks.affordable = canAffordStallFeature;
}

void resetStallShop()
{
    // The shop's state goes with the stall's idle record (FruitGame::resetState).
    stallShopHooks = StallShopHooks{};
    shopItemHooks = ShopItemHooks{};
}
