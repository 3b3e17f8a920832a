// The tiki power shop: the page the level's set-up opens in front of the
// paused level, its money line and info panel, the choice of a power (which
// opens the shared confirmation dialog) and the purchase.
#include <algorithm>

#include "games/GameHooks.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/BoardArt.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "state/TikiPowers.h"
#include "ui/UINames.h"
#include "ui/UIwidgetT.h"
#include "games/tiki/TikiShopItemW.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Counts from 1. A null parent or too few children gives null, so calls can be nested without a
// test between them.
UIwidget* nthChild(const UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (int i = 1; c && i < n; ++i)
        c = c->nextSibling;
    return c;
}

// The text of child n of the item's first child (1 title, 2 description, 3 price).
const char16_t* itemText(const UIwidget* item, int n)
{
    const UIwidgetT* t = asText(nthChild(nthChild(item, 1), n));
    return t ? t->text : u"";
}

// A widget that is missing or is not a text is passed over silently.
void setText(int tree, int id, const char16_t* text)
{
    if (UIwidgetT* t = asText(boardart::widget(tree, id)))
        t->setTextRaw(text, true);
}

// The run's text buffer is scratch space shared with setPowerPriceText(), so a number in it lasts
// only until the next one is formatted. Without a profile the line shows 0.
void writeMoney()
{
    const PelnoraProfile* profile = currentProfile();
    char16_t* text = TikiGame::run().text;
    formatThousands(text, 256, profile ? profile->money : 0);
    setText(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_MONEY, text);
}

// The reverse of tikiPowerWidget(): -1 for null or for a widget that is no shop item.
int powerOfWidget(const UIwidget* w)
{
    for (int p = 0; p < tikipower::kCount && w; ++p)
        if (tikiPowerWidget(p) == w)
            return p;
    return -1;
}

void fillInfo(const UIwidget* item)
{
    const int tree = uires::tree::TREE_TIKI_SHOP;
    // With no item under the pointer the panel shows the shop's own title and help, and an empty
    // state line.
    if (!item) {
        setText(tree, uires::wid::W_TIKI_SHOP_INFO_TITLE, boardart::text(uires::str::STR_TIKI_SHOP_TITLE));
        setText(tree, uires::wid::W_TIKI_SHOP_INFO_TEXT, boardart::text(uires::str::STR_TIKI_SHOP_HELP));
        setText(tree, uires::wid::W_TIKI_SHOP_INFO_STATE, u"");
        return;
    }
    setText(tree, uires::wid::W_TIKI_SHOP_INFO_TITLE, itemText(item, 1));
    setText(tree, uires::wid::W_TIKI_SHOP_INFO_TEXT, itemText(item, 2));
    const int power = powerOfWidget(item);
    // Locked stands unless a test below replaces it. Maxed is asked first, so a finished power is
    // never shown as affordable or too dear.
    int state = uires::str::STR_TIKI_SHOP_LOCKED;
    if (isTikiPowerMaxed(power))
        state = uires::str::STR_TIKI_SHOP_MAXED;
    else if (isTikiPowerUnlocked(power))
        state = canBuyTikiPower(power) ? uires::str::STR_TIKI_SHOP_AFFORDABLE : uires::str::STR_TIKI_SHOP_TOO_DEAR;
    setText(tree, uires::wid::W_TIKI_SHOP_INFO_STATE, boardart::text(state));
}

} // namespace

UIwidget* tikiPowerWidget(int power)
{
    // As unsigned, a negative power becomes a huge number, so this one comparison rejects both -1
    // and anything past the last power.
    if (static_cast<unsigned>(power) >= static_cast<unsigned>(tikipower::kCount))
        return nullptr;
    return boardart::widget(uires::tree::TREE_TIKI_SHOP, tikipower::kPowers[power].shopItem);
}

void TikiGame::setShopInfoTarget(UIwidget* w, bool resetFade)
{
    // updateShop() calls this at every step; without this return the fade would start over each
    // time and the panel would never come up.
    if (w == shopInfoTarget)
        return;
    // Only the target changes here. The old text stays on the panel until updateShop() has faded
    // it out, or until its next step when resetFade has already put the fade at 0.
    shopInfoFadingIn = false;
    shopInfoTarget = w;
    if (resetFade)
        shopInfoFade = 0;
}

void TikiGame::setPowerPriceText(int power, int price)
{
    char16_t* text = run().text;
    formatThousands(text, 256, price);
    if (UIwidgetT* caption = asText(nthChild(nthChild(tikiPowerWidget(power), 1), 3)))
        caption->setTextRaw(text, true);
}

void TikiGame::openShop()
{
    games::startScreenSequence(uires::seq::SEQ_TIKI_SHOP_OPEN);
    writeMoney();
    LevelState::shopOpen = 1;
    for (int p = 0; p < tikipower::kCount; ++p)
        setPowerPriceText(p, tikiPowerPrice(p));
    // The huge step moves the fade by 400, far past either end. A panel on its way out is
    // therefore filled at once, and later steps fade it in.
    updateShop(100);
}

void TikiGame::updateShop(float dt)
{
    writeMoney();
    // The mark is set by TikiShopItemW::update() for the item under the pointer.
    if (hoveredTikiShopItem)
        setShopInfoTarget(tikiPowerWidget(hoveredTikiShopItem->power), false);
    else
        setShopInfoTarget(nullptr, false);
    // Four per second makes each direction last a quarter of a second. The text is swapped only
    // once the fade has dropped below 0, while the panel is invisible, so the player never sees it
    // jump.
    if (shopInfoFadingIn) {
        shopInfoFade = std::min(1.0f, shopInfoFade + 4 * dt);
    } else {
        shopInfoFade -= 4 * dt;
        if (shopInfoFade < 0) {
            shopInfoFade = 0;
            shopInfoFadingIn = true;
            shopInfoShown = shopInfoTarget;
            fillInfo(shopInfoShown);
        }
    }
    if (UIwidget* panel = boardart::widget(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_INFO))
        panel->alpha = static_cast<int>(shopInfoFade * 256);
}

void TikiGame::selectPower(int power)
{
    // Buys nothing yet: the choice is only noted for usePower(), and the dialog takes its texts,
    // price included, from the item's own captions.
    if (!isTikiPowerUnlocked(power) || !canBuyTikiPower(power))
        return;
    run().selectedPower = power;
    const UIwidget* item = tikiPowerWidget(power);
    const int dialog = uires::tree::TREE_SHOP_DIALOG;
    setText(dialog, uires::wid::W_SHOP_DIALOG_TITLE, itemText(item, 1));
    setText(dialog, uires::wid::W_SHOP_DIALOG_TEXT, itemText(item, 2));
    setText(dialog, uires::wid::W_SHOP_DIALOG_PRICE, itemText(item, 3));
    games::startScreenSequence(uires::seq::SEQ_SHOP_DIALOG_OPEN);
}

void TikiGame::usePower()
{
    int& selected = run().selectedPower;
    const int power = selected;
    // The choice is used up before the checks, so a refused purchase leaves none pending.
    selected = -1;
    PelnoraProfile* profile = currentProfile();
    // The money may have changed since the choice: it is checked again here.
    if (!profile || !canBuyTikiPower(power) || !profile->buyUpgrade(power))
        return;
    // The price is asked for again because the purchase may have changed it.
    setPowerPriceText(power, tikiPowerPrice(power));
    playSample("sfx\\spend.wav", 0.5f);
    if (TikiShopItemW* item = tikiShopItems[power])
        item->burst();
}

void TikiGame::closeShop()
{
    // A second close does nothing, so it can neither lift a later pause nor restart the music.
    if (!LevelState::shopOpen)
        return;
    LevelState::shopOpen = 0;
    LevelState::paused = 0;
    // Drops a choice that was made but not confirmed.
    run().selectedPower = -1;
    // A shop the map opened already has the level's music.
    if (!games::startedFromMapShop())
        playMusic(GameAssets::music("ogg\\Funky Loop.ogg"), true, true, true, false);
}
