// The Smoothie Stall's shop on the project's layout with a player profile in
// a registry of its own: the price, offer and ownership rules as a table, the
// selections the shop refuses, a purchase and a refusal at buy time (money
// spent since the dialog opened), the detail panel's texts and fade, the
// shop's money and price texts, the prices fitting their cards at their
// hovered size, and a purchase made with the mouse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/GameHooks.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "support/FakeListener.h"
#include "ui/UINames.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetT.h"
#include "widgets/ProjectLayout.h"
#include "games/stall/ShopItemW.h"
#include "render/QMFont.h"
#include "ui/UIResourceSet.h"

namespace {

using namespace uires;

// The hook lambdas set up below capture nothing, so what they record has to live outside the
// fixture. SetUp empties all three records, which keeps one test's calls out of the next.
std::vector<int> screenSequences;
std::vector<int> tubesEnabled;
float spots = 0;

// The confirmation dialog shared with the tiki shop: its three texts.
constexpr int kDialogTexts[3] = {wid::W_SHOP_DIALOG_TITLE, wid::W_SHOP_DIALOG_TEXT, wid::W_SHOP_DIALOG_PRICE};

// A null widget or one that holds no text gives the marker string, since the cast yields null for
// both. A missing label then shows up as a readable mismatch.
std::u16string text(UIwidget* w)
{
    auto* t = dynamic_cast<UIwidgetT*>(w);
    return t ? std::u16string(t->text) : u"<no text>";
}

// Loads the layout, gives it a fresh profile and puts recording hooks where the game shell and the
// stall would act, so a test can drive the shop's functions directly and read the results from the
// profile, the widgets and the three records above.
class StallShop : public ::testing::Test {
protected:
    testsupport::ScopedRegistryHome home{"stallshop"};
    std::unique_ptr<UIResourceSet> resources;
    // Borrowed from currentProfile(). After a shutdownProfiles() the current profile has to be
    // fetched again instead of going through this pointer.
    PelnoraProfile* profile = nullptr;

    void SetUp() override
    {
        {
            // The renderer lives just for this block, while the loaded resources stay with the
            // fixture.
            RecordingRenderer loading;
            resources = loadProjectUi();
        }
        ASSERT_NE(resources, nullptr) << "the sample layout is built with the tests";
        // A plain pointer to what the fixture owns. TearDown sets it back to null before the
        // member frees the layout.
        uiResources = resources.get();
        // The flag is global and outlives a test, so it is cleared before loading here and again
        // in TearDown.
        GlobalSettings::loaded = false;
        loadGlobalSettings();
        // The factory has to be in place before a profile is selected, because it makes the
        // PelnoraProfile that the tests read and change.
        setProfileFactory(&createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Shopper"));
        profile = currentProfile();
        ASSERT_NE(profile, nullptr);
        LevelState::resetToStart();
        screenSequences.clear();
        tubesEnabled.clear();
        spots = 0;
        // The hooks record what the shop asks for and do nothing else: no sequence plays and no
        // tube opens unless a test installs its own hook.
        gameShellHooks.startScreenSequence = [](int i) { screenSequences.push_back(i); };
        stallShopHooks.enableFeedTube = [](int column) { tubesEnabled.push_back(column); };
        stallShopHooks.setMaxCustomers = [](float n) { spots = n; };
        installStallShop();
    }
    void TearDown() override
    {
        // The shop, the hooks and the hovered item are let go while profile and layout still
        // exist. The profiles are shut down before their factory is removed, and the global layout
        // pointer goes last.
        resetStallShop();
        gameShellHooks = GameShellHooks{};
        stateHooks = StateHooks{};
        hoveredShopItem = nullptr;
        shutdownProfiles();
        setProfileFactory(nullptr);
        GlobalSettings::loaded = false;
        LevelState::resetToStart();
        uiResources = nullptr;
    }

    std::u16string dialog(int k) const { return text(resources->findWidget(tree::TREE_SHOP_DIALOG, kDialogTexts[k])); }
    std::u16string shop(int id) const { return text(resources->findWidget(tree::TREE_SMOOTHIE_SHOP, id)); }
    std::u16string string(int index) const { return resources->strings.get(index); }
    // The item's n-th child's text.
    std::u16string itemText(int bit, int n) const
    {
        // An item's children have a fixed order: 0 is the title, 1 the description and 2 the
        // price. The item needs at least n + 1 children, as the walk does not check for the end of
        // the list.
        UIwidget* c = stallFeatureWidget(bit)->firstChild;
        for (int i = 0; i < n; ++i)
            c = c->nextSibling;
        return text(c);
    }
};

// One profile and what the shop says of one feature in it.
struct PriceCase {
    const char* what;
    // The feature bits already bought, for example 32 | 16 for the fifth and sixth recipes.
    int flags;
    // The rows use -1 for a stock never bought. That differs from 0, which is bought and used up:
    // boosters cost 150 at -1 but 50 at 0.
    int specialStock;
    int iceStock;
    std::vector<int> fruitLevelsDone;
    int bit;
    // 0 when a stock is full, and -1 when the bit names no feature.
    int price;
    // Whether the features and levels it depends on are there. An owned feature can still count as
    // offered, as the left tube's row shows.
    bool offered;
    bool owned;
};

TEST_F(StallShop, PricesOffersAndOwnershipFollowTheProfile)
{
    // A refill costs 5 for each unit missing from 10: boosters at 6 cost 4 * 5 = 20, ice at 3
    // costs 7 * 5 = 35. For these two, owned means full, so a set flag with a stock of 6 is still
    // not owned. The later recipes need both the recipe before and a finished level: the sixth
    // wants bit 16 and level 17, and the rows around it take away one at a time.
    const std::vector<PriceCase> cases = {
        {"the first boosters", 0, -1, -1, {}, 128, 150, true, false},
        {"a booster refill at 6", 128, 6, -1, {}, 128, 20, true, false},
        {"boosters full", 128, 10, -1, {}, 128, 0, true, true},
        {"boosters run dry", 128, 0, -1, {}, 128, 50, true, false},
        {"the first ice", 0, -1, -1, {}, 256, 500, true, false},
        {"an ice refill at 3", 256, -1, 3, {}, 256, 35, true, false},
        {"ice full", 256, -1, 10, {}, 256, 0, true, true},
        {"the left tube", 0, -1, -1, {}, 512, 500, true, false},
        {"the right tube before the left", 0, -1, -1, {}, 1024, 1500, false, false},
        {"the right tube after the left", 512, -1, -1, {}, 1024, 1500, true, false},
        {"the left tube owned", 512, -1, -1, {}, 512, 500, true, true},
        {"the fifth spot before the fourth", 0, -1, -1, {}, 4096, 2000, false, false},
        {"the fifth spot after the fourth", 2048, -1, -1, {}, 4096, 2000, true, false},
        {"the fourth spot", 0, -1, -1, {}, 2048, 750, true, false},
        {"the radio", 0, -1, -1, {}, 64, 1000, true, false},
        {"the first recipe", 0, -1, -1, {}, 1, 250, true, false},
        {"the second recipe without level 1", 1, -1, -1, {0}, 2, 500, false, false},
        {"the second recipe", 1, -1, -1, {1}, 2, 500, true, false},
        {"the second recipe without the first", 0, -1, -1, {1}, 2, 500, false, false},
        {"the third recipe", 2, -1, -1, {2}, 4, 750, true, false},
        {"the fourth recipe", 4, -1, -1, {8}, 8, 1000, true, false},
        {"the fifth recipe", 8, -1, -1, {9}, 16, 1500, true, false},
        {"the sixth recipe without level 17", 16, -1, -1, {16}, 32, 2000, false, false},
        {"the sixth recipe without the fifth", 0, -1, -1, {17}, 32, 2000, false, false},
        {"the sixth recipe", 16, -1, -1, {17}, 32, 2000, true, false},
        {"the sixth recipe owned", 32 | 16, -1, -1, {17}, 32, 2000, true, true},
        {"no feature", 0, -1, -1, {}, 3, -1, false, false},
        {"past the features", 0, -1, -1, {}, 8192, -1, false, false},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.what);
        profile->featureFlags = c.flags;
        profile->specialStock = c.specialStock;
        profile->iceStock = c.iceStock;
        // All rows share one profile, so levels finished for an earlier row must be cleared first.
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            profile->fruitSet.resetLevel(i);
        for (int i : c.fruitLevelsDone)
            profile->fruitSet.setCompleted(i);
        EXPECT_EQ(stallFeaturePrice(c.bit), c.price);
        EXPECT_EQ(isStallFeatureOffered(c.bit), c.offered);
        EXPECT_EQ(isStallFeatureOwned(c.bit), c.owned);
        // Tests the exact limit: the price itself is enough and one less is not. For a bit that is
        // no feature the price is -1, so the money is -1 too. The answer must still be no, which a
        // bare comparison of money with price would get wrong.
        profile->money = c.price;
        EXPECT_EQ(canAffordStallFeature(c.bit), c.price >= 0);
        profile->money = c.price - 1;
        EXPECT_FALSE(canAffordStallFeature(c.bit));
        // The bits that have a price are also the ones that have a card in the layout.
        EXPECT_EQ(stallFeatureWidget(c.bit) != nullptr, c.price >= 0);
    }
}

TEST_F(StallShop, SelectCommandsNameTheirBits)
{
    // Thirteen commands map to the bits 1 to 4096 in order; command 28, for example, gives 1 << 9
    // = 512.
    for (int id = 19; id <= 31; ++id)
        EXPECT_EQ(stallFeatureOfCommand(id), 1 << (id - 19));
    // Commands outside the range give 0, which lets a controller use the result directly as its
    // test for a select command. 34 is the Buy command in the mouse test below.
    for (int id : {18, 32, 34, 0, -1})
        EXPECT_EQ(stallFeatureOfCommand(id), 0);
}

TEST_F(StallShop, BoostersAreBoughtThenRefilled)
{
    // The first purchase costs 150 and fills the stock to 10, leaving 850. The sale also clears
    // the selection, so a second Buy would have nothing to sell.
    profile->money = 1000;
    selectFeature(128);
    ASSERT_EQ(FruitGame::run().shop.selectedFeature, 128);
    buySelected();
    EXPECT_EQ(profile->money, 850);
    EXPECT_EQ(profile->specialStock, 10);
    EXPECT_TRUE(isStallFeatureOwned(128));
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    selectFeature(128); // full: nothing to sell
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);

    // Four units are missing, so the refill costs 20 and 850 becomes 830.
    profile->specialStock = 6;
    selectFeature(128);
    buySelected();
    EXPECT_EQ(profile->money, 830);
    EXPECT_EQ(profile->specialStock, 10);
}

// What the shop will not sell leaves everything as it was: no selection, no
// dialog, the dialog's texts untouched.
TEST_F(StallShop, SelectingWhatCannotBeBoughtDoesNothing)
{
    // Each row fails for one reason of its own. In the too dear row the money is 499 against a
    // price of 500, a single coin short.
    struct Case {
        const char* what;
        int flags;
        int money;
        int bit;
    } cases[] = {
        {"owned", 1, 5000, 1},      {"not offered", 0, 5000, 1024}, {"too dear", 0, 499, 512},
        {"no feature", 0, 5000, 3}, {"no bit", 0, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        profile->featureFlags = c.flags;
        profile->money = c.money;
        // Known text is put into the dialog first, so that any write by a refused selection would
        // show.
        for (int k = 0; k < 3; ++k)
            static_cast<UIwidgetT*>(resources->findWidget(tree::TREE_SHOP_DIALOG, kDialogTexts[k]))
                ->setTextRaw(u"before", true);
        selectFeature(c.bit);
        EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
        EXPECT_TRUE(screenSequences.empty());
        EXPECT_EQ(dialog(0), u"before");
        // Buying without a selection must leave money and flags alone too, even in the rows where
        // the player has plenty of money.
        buySelected();
        EXPECT_EQ(profile->money, c.money);
        EXPECT_EQ(profile->featureFlags, c.flags);
    }
}

TEST_F(StallShop, ABoughtFeatureReachesTheGame)
{
    profile->money = 5000;
    openShop();
    // Opening the shop records a sequence of its own, which would spoil the exact comparison
    // below.
    screenSequences.clear();
    selectFeature(512);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, 512);
    EXPECT_EQ(screenSequences, std::vector<int>{seq::SEQ_SHOP_DIALOG_OPEN});
    // The dialog takes its title and description from the item's own card, so the two are compared
    // with each other and not with fixed words.
    EXPECT_EQ(dialog(0), itemText(512, 0));
    EXPECT_EQ(dialog(1), itemText(512, 1));
    EXPECT_EQ(dialog(2), u"500");
    // Without this, the title comparison above would also pass with both texts empty.
    EXPECT_FALSE(dialog(0).empty());
    buySelected();
    EXPECT_EQ(profile->money, 4500);
    EXPECT_TRUE(profile->featureFlags & 512);
    // The number is the column of the tube being opened: 0 for the left tube and 5 for the right.
    EXPECT_EQ(tubesEnabled, std::vector<int>{0});

    // The order of purchases matters from here on: the right tube is offered once the left is
    // owned, and the fifth spot once the fourth is.
    selectFeature(1024);
    buySelected();
    EXPECT_EQ(tubesEnabled, (std::vector<int>{0, 5}));
    selectFeature(2048);
    buySelected();
    // The hook receives the new total of customer spots, not the number added.
    EXPECT_EQ(spots, 4.0f);
    selectFeature(4096);
    buySelected();
    EXPECT_EQ(spots, 5.0f);
    EXPECT_EQ(profile->money, 5000 - 500 - 1500 - 750 - 2000);

    // Saved at once: a new run reads the purchases back.
    shutdownProfiles();
    // Selecting the same name after the shutdown reads the profile back from the registry, so the
    // flags checked next come from storage and not from memory.
    ASSERT_TRUE(selectProfile(u"Shopper"));
    EXPECT_EQ(currentProfile()->featureFlags, 512 | 1024 | 2048 | 4096);
}

// The dialog was opened while the player could pay; by the time they click
// Buy the money is gone. Nothing is sold, and the money stays.
TEST_F(StallShop, AFeatureNoLongerAffordableIsRefusedAtBuyTime)
{
    // 800 covers the fourth spot's price of 750 when it is selected; the 700 left at buy time does
    // not.
    profile->money = 800;
    selectFeature(2048);
    ASSERT_EQ(FruitGame::run().shop.selectedFeature, 2048);
    profile->money = 700;
    buySelected();
    EXPECT_EQ(profile->money, 700);
    EXPECT_EQ(profile->featureFlags, 0);
    // Still the value from SetUp, so the refused sale never reached the game's hook.
    EXPECT_EQ(spots, 0.0f);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    buySelected(); // nothing selected any more
    EXPECT_EQ(profile->money, 700);

    // Bought meanwhile some other way: not sold twice.
    profile->money = 5000;
    // Ice counts as owned at a stock of 10. The flag alone would not stop the sale, since flag 256
    // with a stock of 3 is a refill for 35.
    selectFeature(256);
    profile->iceStock = 10;
    profile->featureFlags = 256;
    buySelected();
    EXPECT_EQ(profile->money, 5000);
}

TEST_F(StallShop, OpeningFillsTheMoneyPricesAndPanel)
{
    // Five digits show the thousands separator in the money, and a booster stock of 4 gives the
    // refill price of 6 * 5 = 30 expected below.
    profile->money = 12345;
    profile->specialStock = 4;
    openShop();
    EXPECT_TRUE(LevelState::shopOpen);
    EXPECT_EQ(screenSequences, std::vector<int>{seq::SEQ_STALL_SHOP_OPEN});
    EXPECT_EQ(shop(wid::W_STALL_SHOP_MONEY), u"12,345");
    struct Price {
        int bit;
        const char16_t* shown;
    } prices[] = {{1024, u"1,500"}, {4096, u"2,000"}, {1, u"250"}, {128, u"30"}, {256, u"500"}};
    for (const Price& p : prices)
        EXPECT_EQ(itemText(p.bit, 2), p.shown) << p.bit;
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TITLE), string(str::STR_STALL_SHOP_TITLE));
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TEXT), string(str::STR_STALL_SHOP_HINT));
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_STATUS), u"");
    // 256 is fully opaque: the panel opens at full strength and does not fade in.
    EXPECT_EQ(resources->findWidget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_SHOP_DETAIL)->alpha, 256);

    // The money shown follows the profile every frame.
    profile->money = 999999;
    // The length of the step does not matter here, as the money text is refreshed by the update
    // itself.
    updateShop(0.016f);
    EXPECT_EQ(shop(wid::W_STALL_SHOP_MONEY), u"999,999");

    closeShop();
    EXPECT_FALSE(LevelState::shopOpen);
    EXPECT_EQ(screenSequences.back(), seq::SEQ_STALL_SHOP_CLOSE);
}

// Every card's price, grown to its hovered 1.2 times in either of its fonts,
// stays inside the white ring of the card's frame, and the cards stand inside
// the page's rim without overlapping: the dearest items cost four digits.
TEST_F(StallShop, EveryPriceAtItsHoveredSizeStaysInsideItsCard)
{
    // Opening writes the prices into the cards, so it has to come before they are measured.
    openShop();
    // The frame's white ring reaches 5 px in from the card's edge.
    constexpr float kRing = 6;
    // The least distance between a card and the page's left and right edges.
    constexpr float kRim = 14;
    // Card positions are relative to their parent, so the page's width can be compared with them
    // directly.
    const UIwidget* page = stallFeatureWidget(1)->parent;
    ASSERT_NE(page, nullptr);
    std::vector<UIrect> cards;
    for (int bit : stallfeature::kBits) {
        const UIwidget* card = stallFeatureWidget(bit);
        const std::u16string price = itemText(bit, 2);
        ASSERT_FALSE(price.empty()) << bit;
        for (int f : {font::FONT_MAIN, font::FONT_INACTIVE}) {
            UIfont* font = resources->fonts.get(f);
            ASSERT_NE(font, nullptr) << f;
            // The ring takes its share on both sides, so a card 100 wide would leave 88 for the
            // price.
            EXPECT_LE(font->widthScaled(price.c_str(), 1.2f), card->w - 2 * kRing)
                << "feature " << bit << ", font " << f << ": " << std::string(price.begin(), price.end());
        }
        EXPECT_GE(card->x, kRim) << bit;
        EXPECT_LE(card->x + card->w, page->w - kRim) << bit;
        // Comparing a card with the ones before it covers each pair once. The comparisons are
        // strict, so cards that merely touch do not count as overlapping.
        for (const UIrect& other : cards)
            EXPECT_FALSE(card->x < other.x + other.w && other.x < card->x + card->w && card->y < other.y + other.h &&
                         other.y < card->y + card->h)
                << "feature " << bit << " overlaps another card";
        cards.push_back(UIrect{card->x, card->y, card->w, card->h});
    }
}

// The panel fades out at 4 a second, turns to the hovered item and fades
// back in; its status line tells what the player can do.
TEST_F(StallShop, TheDetailPanelDescribesTheHoveredItem)
{
    auto itemOf = [&](int bit) {
        // Made on its placeholder, which then owns it (the layout frees it).
        return new ShopItemW(stallFeatureWidget(bit), bit);
    };
    UIwidget* panel = resources->findWidget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_SHOP_DETAIL);
    profile->money = 600;
    openShop();
    hoveredShopItem = itemOf(512);
    // 0.125 s at 4 a second takes away half of 256, leaving 128. The texts change when the panel
    // has faded out completely, so the old title is still there.
    updateShop(0.125f);
    EXPECT_EQ(panel->alpha, 128);
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TITLE), string(str::STR_STALL_SHOP_TITLE)) << "still fading out";
    updateShop(0.25f); // out at 0.125 s, then 0.125 s back in
    EXPECT_EQ(panel->alpha, 128);
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TITLE), itemText(512, 0));
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TEXT), itemText(512, 1));
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_STATUS), string(str::STR_STALL_BUYABLE));
    updateShop(1.0f);
    EXPECT_EQ(panel->alpha, 256);

    // The rows take one status each. The fifth spot is not offered even with 5000 to spend,
    // because the fourth is missing.
    struct Status {
        const char* what;
        int bit;
        int flags;
        int money;
        int status;
    } statuses[] = {
        {"too dear", 2048, 0, 600, str::STR_STALL_TOO_DEAR},
        {"owned", 512, 512, 600, str::STR_STALL_OWNED},
        {"not offered", 4096, 0, 5000, str::STR_STALL_NOT_OFFERED},
        {"buyable", 64, 0, 1000, str::STR_STALL_BUYABLE},
    };
    for (const Status& s : statuses) {
        SCOPED_TRACE(s.what);
        profile->featureFlags = s.flags;
        profile->money = s.money;
        hoveredShopItem = itemOf(s.bit);
        // A full second is longer than the fade out and back in, 0.25 s each, so the panel has
        // settled on the new item before its texts are read.
        updateShop(1.0f);
        EXPECT_EQ(shop(wid::W_STALL_DETAIL_TITLE), itemText(s.bit, 0));
        EXPECT_EQ(shop(wid::W_STALL_DETAIL_STATUS), string(s.status));
    }

    // A stocked item bought before describes its refill.
    profile->featureFlags = 128;
    // The refill text hangs as a child under the item's description. With a stock of 2 both the
    // panel and the dialog must use it in place of the description.
    profile->specialStock = 2;
    hoveredShopItem = itemOf(128);
    updateShop(1.0f);
    UIwidget* description = stallFeatureWidget(128)->firstChild->nextSibling;
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TEXT), text(description->firstChild));
    // Makes sure the two texts differ, or the check above could not tell which one was shown.
    EXPECT_NE(text(description->firstChild), text(description));
    selectFeature(128);
    EXPECT_EQ(dialog(1), text(description->firstChild));
    profile->specialStock = -1;
    hoveredShopItem = itemOf(256);
    updateShop(1.0f);
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TEXT), itemText(256, 1));

    // Nothing hovered: the panel's own texts again.
    hoveredShopItem = nullptr;
    updateShop(1.0f);
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_TITLE), string(str::STR_STALL_SHOP_TITLE));
    EXPECT_EQ(shop(wid::W_STALL_DETAIL_STATUS), u"");
}

// The page as the screen's player brings it in: the mouse picks an item
// through its select command, buys it in the dialog, and Play sends the shop
// away.
TEST_F(StallShop, TheMouseBuysAnItemAndLeavesWithPlay)
{
    // Static so that the hook below, which captures nothing, can reach it.
    static UISequencePlayer* player = nullptr;
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* page = resources->widgetTrees.get(tree::TREE_SMOOTHIE_SHOP);
    struct GiveBack {
        UIwidget& root;
        UIwidget* page;
        // Runs before root is destroyed, as it is declared after it. Detaching whatever is still
        // attached keeps the layout's widgets out of root's own cleanup, even when an assertion
        // ends the test early.
        ~GiveBack()
        {
            // The page and the dialog are the layout's.
            while (UIwidget* c = root.firstChild)
                root.removeChild(c);
            player = nullptr;
            uiMainRoot = nullptr;
        }
    } giveBack{root, page};
    uiMainRoot = &root;
    FakeListener controller;
    // The player needs the context's address and the context needs the player, so the context is
    // made first and gets its player afterwards.
    UIcontext context{&controller, nullptr, resources.get()};
    UISequencePlayer screenPlayer(&context);
    screenPlayer.root = &root;
    context.sequencePlayer = &screenPlayer;
    player = &screenPlayer;
    // Replaces the fixture's hook: the sequences are now really played, which is what attaches and
    // removes the page and the dialog, and they are still recorded.
    gameShellHooks.startScreenSequence = [](int i) {
        player->startNow(uiResources->sequences.get(i));
        screenSequences.push_back(i);
    };
    // What the stall controller does with the shop's commands.
    controller.hook = [](int id) {
        // The select commands are tried first. 34 lies outside their range and gives 0, so it
        // falls through to Buy.
        if (int bit = stallFeatureOfCommand(id))
            selectFeature(bit);
        else if (id == 34)
            buySelected();
        else if (id == kLeaveShopCommand)
            closeShop();
    };
    // In the game's steps of 16 ms.
    auto playFor = [&](int ms) {
        // Rounds up to whole steps: 600 ms takes 38 steps, or 608 ms, while 400 ms is exactly 25.
        for (int t = 0; t < ms; t += 16)
            screenPlayer.advance(16);
    };
    auto clickAt = [&](const UIwidget* w) {
        // Starts at the widget's centre and adds each parent's offset up to root, which turns it
        // into the root coordinates a click expects. The result is the event that the click set
        // off, or -1 for none.
        float x = w->w / 2, y = w->h / 2;
        for (const UIwidget* v = w; v && v != &root; v = v->parent) {
            x += v->x;
            y += v->y;
        }
        return root.click(UIpoint{static_cast<int>(x), static_cast<int>(y)}, context);
    };

    // Enough for the left tube at 500, but the 400 left over cannot pay the right tube's 1500.
    profile->money = 900;
    openShop();
    playFor(600);
    // The test never attaches the page itself, so a parent here shows that the opening sequence
    // ran.
    ASSERT_EQ(page->parent, &root) << "the opening brings the page in";
    EXPECT_EQ(page->y, 0.0f);
    UIwidget* tube = stallFeatureWidget(512);
    EXPECT_EQ(clickAt(tube), evl::EVL_SHOP_SELECT_9);
    // Event 9 sends command 28, which stands for bit 1 << (28 - 19) = 512, the left tube.
    EXPECT_EQ(controller.ids, std::vector<int>{28});
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, 512);
    // The dialog has to finish opening before its Buy button can be clicked.
    playFor(400);
    EXPECT_EQ(clickAt(resources->findWidget(tree::TREE_SHOP_DIALOG, wid::W_SHOP_DIALOG_BUY)), evl::EVL_SHOP_BUY);
    EXPECT_EQ(profile->money, 400);
    EXPECT_EQ(profile->featureFlags, 512);
    EXPECT_EQ(tubesEnabled, std::vector<int>{0});
    playFor(400);
    EXPECT_EQ(resources->widgetTrees.get(tree::TREE_SHOP_DIALOG)->parent, nullptr) << "the dialog closed";
    // The click still sends its command after a purchase; it is the shop that then refuses to
    // select an owned item.
    EXPECT_EQ(clickAt(tube), evl::EVL_SHOP_SELECT_9) << "the items stay armed";
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1) << "owned now";
    EXPECT_EQ(clickAt(stallFeatureWidget(1024)), evl::EVL_SHOP_SELECT_10);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1) << "offered now, but too dear";

    EXPECT_EQ(clickAt(resources->findWidget(tree::TREE_SMOOTHIE_SHOP, wid::W_STALL_SHOP_PLAY)),
              evl::EVL_STALL_SHOP_PLAY);
    EXPECT_FALSE(LevelState::shopOpen);
    EXPECT_EQ(FruitGame::run().shop.selectedFeature, -1);
    // No time has passed since Play, so the page is still attached: closing the shop disarms the
    // items at once, before the page has moved away.
    EXPECT_EQ(clickAt(tube), -1) << "leaving quiets the items";
    playFor(600);
    EXPECT_EQ(page->parent, nullptr) << "the page has left";
}

} // namespace
