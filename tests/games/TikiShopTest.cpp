// The tiki power shop on the project's layout: the price and unlock table,
// choosing and buying a power with the money checked again at the purchase,
// the info panel's state line, and the shop items' dimming, price and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "games/GameFactory.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/BoardFx.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/QMSprite.h"
#include "state/PelnoraProfile.h"
#include "state/StateFixture.h"
#include "state/TikiPowers.h"
#include "support/PanelRoom.h"
#include "support/ProjectLayout.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"
#include "widgets/Installer.h"
#include "games/tiki/TikiShopItemW.h"

namespace {

std::u16string textOf(int tree, int id)
{
    const auto* t = dynamic_cast<const UIwidgetT*>(uiResources->findWidget(tree, id));
    return t ? std::u16string(t->text) : u"(none)";
}

std::u16string priceCaption(int power)
{
    const auto* t =
        tikiShopItems[power] ? dynamic_cast<const UIwidgetT*>(tikiShopItems[power]->priceCaption()) : nullptr;
    return t ? std::u16string(t->text) : u"(none)";
}

class TikiShop : public statetest::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
        setBoardFx(&fx);
        LevelState::resetToStart();
        // The shop's items are the tiki game's own widgets.
        registerGames();
        std::string error;
        ASSERT_TRUE(installGameWidgets(&error)) << error;
        profile = &select(u"Shopper");
        currentLevelSet = &profile->tikiSet;
        TikiGame::resetState();
        game = std::make_unique<TikiGame>();
    }
    void TearDown() override
    {
        game.reset();
        removeGameWidgets();
        LevelState::resetToStart();
        setBoardFx(nullptr);
        uiResources = nullptr;
        StoreTest::TearDown();
    }
    void completeUpTo(int level)
    {
        for (int i = 0; i <= level; ++i)
            profile->tikiSet.setCompleted(i);
    }

    BoardFx fx;
    RecordingRenderer renderer; // current while the layout's pictures are made
    std::unique_ptr<UIResourceSet> resources;
    std::unique_ptr<TikiGame> game;
    PelnoraProfile* profile = nullptr;
};

struct UnlockCase {
    int query;
    int completedUpTo; // -1: nothing completed
    bool unlocked;
};

TEST_F(TikiShop, PowersUnlockWithTheirLevelsAndTheLookQueriesWithLevelsNineAndSeventeen)
{
    const UnlockCase cases[] = {
        {0, -1, true},    {1, -1, true},  {2, -1, true},   {3, 1, false},     {3, 2, true},    {4, 0, false},
        {4, 1, true},     {5, 4, false},  {5, 5, true},    {6, 12, false},    {6, 13, true},   {7, 15, false},
        {7, 16, true},    {8, 7, false},  {8, 8, true},    {4096, 8, false},  {4096, 9, true}, {4097, 16, false},
        {4097, 17, true}, {9, 19, false}, {-1, 19, false}, {4098, 19, false},
    };
    for (const UnlockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "query " << c.query << " after level " << c.completedUpTo);
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            profile->tikiSet.resetLevel(i);
        completeUpTo(c.completedUpTo);
        EXPECT_EQ(isTikiPowerUnlocked(c.query), c.unlocked);
    }
}

TEST_F(TikiShop, PricesRiseByLevelAndStopAtTheTop)
{
    const int first[9] = {400, 200, 300, 200, 100, 200, 300, 200, 500};
    const int third[9] = {1600, 800, 1200, 800, 500, 800, 1200, 800, 2000};
    for (int p = 0; p < 9; ++p) {
        SCOPED_TRACE(p);
        profile->upgrade[p] = 0;
        EXPECT_EQ(tikiPowerPrice(p), first[p]);
        profile->upgrade[p] = 2;
        EXPECT_EQ(tikiPowerPrice(p), third[p]);
        profile->upgrade[p] = 3;
        EXPECT_EQ(tikiPowerPrice(p), -1);
        EXPECT_TRUE(isTikiPowerMaxed(p));
        EXPECT_FALSE(canBuyTikiPower(p));
    }
    EXPECT_EQ(tikiPowerPrice(9), -1);
    EXPECT_EQ(tikiPowerPrice(-1), -1);
}

TEST_F(TikiShop, FourHundredBuysTheFirstMonkeyLevelAndTheBlueTikiCannotBeChosen)
{
    profile->money = 400;
    game->openShop();
    EXPECT_EQ(textOf(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_MONEY), u"400");
    EXPECT_EQ(priceCaption(0), u"400");
    EXPECT_EQ(LevelState::shopOpen, 1);

    game->onCommand(202); // the Blue Tiki's item: 500
    EXPECT_EQ(TikiGame::run().selectedPower, -1);
    game->onCommand(197); // the Monkey Tiki's
    ASSERT_EQ(TikiGame::run().selectedPower, 0);
    EXPECT_EQ(textOf(uires::tree::TREE_SHOP_DIALOG, uires::wid::W_SHOP_DIALOG_TITLE), u"Monkey Tiki");
    EXPECT_EQ(textOf(uires::tree::TREE_SHOP_DIALOG, uires::wid::W_SHOP_DIALOG_PRICE), u"400");
    game->onCommand(uires::evl::EVL_SHOP_BUY);
    EXPECT_EQ(profile->money, 0);
    EXPECT_EQ(profile->upgradeLevel(0), 1);
    EXPECT_EQ(priceCaption(0), u"800");
    EXPECT_EQ(TikiGame::run().selectedPower, -1);
}

TEST_F(TikiShop, ThePurchaseChecksTheMoneyAgainAndNeedsAChoice)
{
    profile->money = 1000;
    game->openShop();
    game->onCommand(uires::evl::EVL_SHOP_BUY);
    EXPECT_EQ(profile->money, 1000) << "nothing chosen, nothing bought";
    game->selectPower(0);
    ASSERT_EQ(TikiGame::run().selectedPower, 0);
    profile->money = 399; // spent elsewhere while the dialog showed
    game->usePower();
    EXPECT_EQ(profile->money, 399);
    EXPECT_EQ(profile->upgradeLevel(0), 0);
    EXPECT_EQ(TikiGame::run().selectedPower, -1);
}

// The item under the pointer is marked afresh in every step: the game's step
// forgets the mark before the widget trees update, and an item only sets it.
// A shop that is no longer updated (taken off the screen) leaves no mark
// behind for its info panel.
TEST_F(TikiShop, TheHoveredItemIsMarkedAfreshInEveryStep)
{
    profile->money = 100000;
    game->openShop();
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* shop = uiResources->widgetTrees.get(uires::tree::TREE_TIKI_SHOP);
    ASSERT_TRUE(root.addChild(shop));
    uiMainRoot = &root;
    FakeInput input;
    auto step = [&] {
        clearHoverMarks();
        root.update(16);
    };
    step();
    TikiShopItemW* item = tikiShopItems[2];
    ASSERT_NE(item, nullptr);
    const UIwidget* p = item->parent;
    input.moveTo(static_cast<int>(p->absX + p->w / 2), static_cast<int>(p->absY + p->h / 2));
    step();
    EXPECT_EQ(hoveredTikiShopItem, item);
    step();
    EXPECT_EQ(hoveredTikiShopItem, item) << "and again in the next step";
    root.removeChild(shop);
    step();
    EXPECT_EQ(hoveredTikiShopItem, nullptr) << "nothing marks an item of a shop no longer shown";
    uiMainRoot = nullptr;
}

TEST_F(TikiShop, AfterThreePurchasesThePriceIsGoneAndThePanelSaysTheTop)
{
    profile->money = 100000;
    game->openShop();
    for (int i = 0; i < 3; ++i) {
        game->selectPower(4);
        game->usePower();
    }
    EXPECT_EQ(profile->upgradeLevel(4), 0) << "the island power is locked before level 1";
    completeUpTo(1);
    for (int i = 0; i < 3; ++i) {
        game->selectPower(4);
        game->usePower();
    }
    EXPECT_EQ(profile->upgradeLevel(4), 3);
    EXPECT_EQ(profile->money, 100000 - 100 - 250 - 500);
    EXPECT_EQ(priceCaption(4), u"-1");
    hoveredTikiShopItem = tikiShopItems[4];
    game->updateShop(100);
    game->updateShop(100);
    EXPECT_EQ(textOf(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_INFO_STATE),
              std::u16string(uiResources->strings.get(uires::str::STR_TIKI_SHOP_MAXED)));
    hoveredTikiShopItem = nullptr;
    game->updateShop(100);
    game->updateShop(100);
    EXPECT_EQ(textOf(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_INFO_STATE), u"");
}

// The info panel fills its texts as its fade turns to the item it shows
// next, not when a power is bought: the state line changes as the panel
// comes back to the item.
TEST_F(TikiShop, APurchaseLeavesThePanelsTextsToItsFade)
{
    const auto state = [] { return textOf(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_INFO_STATE); };
    const auto text = [&](int id) { return std::u16string(resources->strings.get(id)); };
    profile->money = 1000;
    game->openShop();
    auto showItem = [&](TikiShopItemW* item) {
        hoveredTikiShopItem = item;
        game->updateShop(100);
        game->updateShop(100);
    };
    showItem(tikiShopItems[0]);
    EXPECT_EQ(state(), text(uires::str::STR_TIKI_SHOP_AFFORDABLE));
    game->selectPower(0);
    game->usePower(); // 600 left, the next level costs 800
    ASSERT_EQ(profile->upgradeLevel(0), 1);
    EXPECT_EQ(state(), text(uires::str::STR_TIKI_SHOP_AFFORDABLE)) << "the texts it faded in with";
    showItem(nullptr);
    showItem(tikiShopItems[0]);
    EXPECT_EQ(state(), text(uires::str::STR_TIKI_SHOP_TOO_DEAR));
    hoveredTikiShopItem = nullptr;
}

// An item draws only through its placeholder, which takes the pointer: its
// own visible and enabled flags are clear. The placeholder draws the power's
// pictures, the item turns its two rays over them and draws the pictures
// again on top; the rays' picture is left additive.
TEST_F(TikiShop, AnItemTurnsItsRaysBetweenTwoDrawsOfItsPictures)
{
    profile->money = 1000;
    game->openShop();
    TikiShopItemW* item = tikiShopItems[0];
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flags & (UIwidget::FlagVisible | UIwidget::FlagEnabled), 0);
    UIwidget* placeholder = item->parent;
    placeholder->update(0);
    item->glow = 1;
    RecordingRenderer g;
    placeholder->draw(&g);
    QMSprite* sheet = resources->images.get(uires::img::IMG_TILES_TIKI);
    QMSprite* rays = resources->images.get(uires::img::IMG_GLOW_WHOLE);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(rays, nullptr);
    std::string order; // p a picture, r a ray
    for (const RecordedCall& c : g.calls)
        if (c.sprite == sheet)
            order += 'p';
        else if (c.sprite == rays)
            order += 'r';
    EXPECT_EQ(order, "prrp");
    EXPECT_EQ(rays->blendMode, BlendAdditive);
}

TEST_F(TikiShop, AnItemOutOfReachDimsToHalfAndClicksAgainWhenTheShopReopensWithTheMoney)
{
    profile->money = 100;
    game->openShop();
    TikiShopItemW* item = tikiShopItems[0];
    ASSERT_NE(item, nullptr);
    UIwidget* placeholder = item->parent;
    UIcontext context{nullptr, nullptr, resources.get()};
    context.runEventList(uires::evl::EVL_TIKI_SHOP_ARM);
    EXPECT_EQ(placeholder->clickId, 197);
    for (int i = 0; i < 25; ++i)
        placeholder->update(20);
    EXPECT_NEAR(item->brightness, 0.5f, 1e-4f);
    item->draw(&renderer);
    EXPECT_EQ(placeholder->clickId, -1) << "out of reach, it no longer clicks";

    profile->money = 400;
    game->openShop();
    context.runEventList(uires::evl::EVL_TIKI_SHOP_ARM);
    placeholder->update(20);
    item->draw(&renderer);
    EXPECT_EQ(placeholder->clickId, 197);
    EXPECT_FLOAT_EQ(item->brightness, 1);

    // A locked item is dark and draws no price.
    TikiShopItemW* locked = tikiShopItems[6];
    locked->parent->update(20);
    EXPECT_EQ(locked->brightness, 0);
}

// A lit item's price is drawn white, centred in the item, at 1 + 0.2 x its
// glow: in the main font, then again in it while the item is lit; one out of
// reach first in the inactive font.
TEST_F(TikiShop, ALitItemsPriceIsWhiteAndCentredInTheItem)
{
    for (const int money : {1000, 100}) {
        SCOPED_TRACE(money);
        profile->money = money;
        game->openShop();
        TikiShopItemW* item = tikiShopItems[0];
        ASSERT_NE(item, nullptr);
        item->brightness = 1;
        item->glow = 0.5f;
        RecordingRenderer g;
        item->draw(&g);
        QMSprite* page = resources->images.get(uires::img::IMG_FONT_MAIN);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        int glyphs = 0;
        for (const RecordedCall& c : g.callsOf("drawSpriteCoordsColour")) {
            if (c.sprite != page)
                continue;
            ++glyphs;
            EXPECT_EQ(c.colour & 0xFFFFFFu, 0xFFFFFFu) << "white";
            left = std::min(left, c.args[0]);
            right = std::max(right, c.args[2]);
            top = std::min(top, c.args[1]);
            bottom = std::max(bottom, c.args[3]);
        }
        const int letters = static_cast<int>(priceCaption(0).size());
        ASSERT_GT(letters, 0);
        EXPECT_EQ(glyphs, 2 * letters) << "both passes of the price";
        EXPECT_NEAR((left + right) / 2, item->absX + item->w / 2, 2.0f) << "centred across the item";
        EXPECT_NEAR((top + bottom) / 2, item->absY + item->h / 2, 6.0f) << "centred down the item";
    }
}

// The goal and time powers show a second tiki: a silhouette until it has been
// met, beside the known one and covering none of it.
TEST_F(TikiShop, ASecondTikisSilhouetteLeavesTheKnownTikiWhole)
{
    for (int power : {1, 3}) {
        SCOPED_TRACE(power);
        UIwidget* item = tikiPowerWidget(power);
        ASSERT_NE(item, nullptr);
        item->update(0);
        // The item's picture chain: the second tiki twice, then the known one.
        const UIwidget* chain = item->firstChild ? item->firstChild->nextSibling : nullptr;
        const UIwidget* second = chain ? chain->firstChild : nullptr;
        const UIwidget* known = second ? second->firstChild : nullptr;
        ASSERT_NE(known, nullptr);
        for (const UIwidget* silhouette : {chain, second}) {
            const bool apart =
                silhouette->absX >= known->absX + known->w || known->absX >= silhouette->absX + silhouette->w ||
                silhouette->absY >= known->absY + known->h || known->absY >= silhouette->absY + silhouette->h;
            EXPECT_TRUE(apart) << "silhouette at " << silhouette->absX << ", known tiki at " << known->absX;
        }
        // Both inside the item's box.
        EXPECT_GE(known->absX, item->absX);
        EXPECT_LE(chain->absX + chain->w, item->absX + item->w);
    }
}

// The info panel's title (the item's name, e.g. "Volcano Tiki", or the
// shop's own) shrinks to its box, which keeps clear of the page's frame.
TEST_F(TikiShop, TheInfoTitleKeepsClearOfThePagesFrame)
{
    expectTitleInsidePanel(resources->findWidget(uires::tree::TREE_TIKI_SHOP, 2221),
                           resources->findWidget(uires::tree::TREE_TIKI_SHOP, uires::wid::W_TIKI_SHOP_INFO_TITLE));
}

} // namespace
