// The Smoothie Stall's shop page as a player sees it, drawn on the software
// device and compared with tests/expected/stall_shop.png: a recipe and the
// left tube owned (green), boosters bought before and half used, the right
// tube too dear (red), the radio under the pointer with the panel describing
// it, and the money. The recipe glasses are the stall's drawing, left out
// here.
//
// A customer's card with its patience and tip gauges is in
// tests/expected/stall_customer_card.png.
//
// The dispensers' six push frames stand side by side in
// tests/expected/stall_tube_push.png: at rest, then the plunger rising.
//
// The counter with five customers and their order cards, one of them pointed
// at, is in tests/expected/stall_order_cards.png: single and paired orders of
// one-, two- and three-cell fruit.
//
// After a deliberate change to the page, look at the new picture and store it
// with
//     PELNORA_UPDATE_GOLDENS=1 ./test_games --gtest_filter='StallShopPicture*'
#include "render/DXFixture.h"

#include <memory>

#include "games/GameFactory.h"
#include "games/GameHooks.h"
#include "games/StallPictures.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallShop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "support/Golden.h"
#include "support/ProjectLayout.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "widgets/WidgetHelpers.h"
#include "games/stall/ShopItemW.h"

using namespace dxtest;

namespace {

class StallShopPicture : public DXTest {
protected:
    testsupport::ScopedRegistryHome home{"stallshoppicture"};
    std::unique_ptr<UIResourceSet> set;
    // The stall's counter is its registered base picture.
    void SetUp() override
    {
        DXTest::SetUp();
        registerGames();
    }
    void TearDown() override
    {
        resetStallShop();
        shopItemHooks = ShopItemHooks{};
        stateHooks = StateHooks{};
        hoveredShopItem = nullptr;
        uiMainRoot = nullptr;
        shutdownProfiles();
        setProfileFactory(nullptr);
        GlobalSettings::loaded = false;
        LevelState::resetToStart();
        uiResources = nullptr;
        set.reset();
        DXTest::TearDown();
    }
};

TEST_F(StallShopPicture, TheShopPage)
{
    start(800, 600);
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    GlobalSettings::loaded = false;
    loadGlobalSettings();
    setProfileFactory(&createPelnoraProfile);
    ASSERT_TRUE(selectProfile(u"Window Shopper"));
    PelnoraProfile* p = currentProfile();
    p->money = 1234;
    p->featureFlags = 1 | 512 | 128;
    p->specialStock = 4;

    // The page on the main root, where its opening sequence puts it.
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* page = set->widgetTrees.get(uires::tree::TREE_SMOOTHIE_SHOP);
    root.addChild(page);
    // The page stays the layout's: given back however the test ends.
    struct GiveBack {
        UIwidget& root;
        UIwidget* page;
        ~GiveBack() { root.removeChild(page); }
    } giveBack{root, page};
    uiMainRoot = &root;
    for (int bit : stallfeature::kBits)
        new ShopItemW(stallFeatureWidget(bit), bit);
    installStallShop();
    shopItemHooks.recipe = [](int index, const char16_t** name, int* a, int* b) {
        static const char16_t* names[6] = {u"Berry Orchard",  u"Citrus Sunrise", u"Tropic Crunch",
                                           u"Monkey Morning", u"Island Cream",   u"Purple Zing"};
        if (index < 24 || index > 29)
            return false;
        *name = names[index - 24];
        *a = *b = -1;
        return true;
    };
    openShop();
    for (int bit : stallfeature::kBits)
        stallFeatureWidget(bit)->clickId = static_cast<int16_t>(19);

    FakeInput input;
    UIwidget* radio = stallFeatureWidget(64);
    root.update(16);
    input.moveTo(static_cast<int>(radio->absX + radio->w / 2), static_cast<int>(radio->absY) + 60);
    hoveredShopItem = nullptr;
    root.update(250);
    updateShop(1.0f);
    ASSERT_NE(hoveredShopItem, nullptr);

    frame(0xFF2A3440u);
    root.draw(g.get());
    g->endFrame();
    // Only the shop page: the backdrop behind it is not what this test is about.
    matchesGolden("stall_shop", *backBuffer(), GoldenCrop{46, 16, 708, 560}, 2);
}

} // namespace

// A push shows the dispenser's frames in turn as its progress grows, the
// first at rest and the sixth from a little over a third of the way on: each
// column's jar is the counter's picture for it, the last one lit as under the
// pointer.
TEST_F(StallShopPicture, TheDispensersPushFrames)
{
    start(800, 600);
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    LevelDef level(u"t", GameKind::kFruit, 0, 0, 6, 6, 72.0f, 36.0f);
    LevelState::level = &level;
    LevelState::tileWidth = 72;
    LevelState::tileHeight = 36;
    const float progress[6] = {0.0f, 0.08f, 0.15f, 0.22f, 0.29f, 0.9f};
    frame(0xFF2A3440u);
    for (int k = 0; k < 6; ++k) {
        PushIn_Fruit tube(k);
        tube.x = 195 + 109.6f * static_cast<float>(k);
        tube.y = 404;
        tube.progress = progress[k];
        tube.hover = k == 5 ? 1.0f : 0.0f;
        EXPECT_EQ(tube.pushFrame(), k) << progress[k];
        tube.draw(g.get());
    }
    g->endFrame();
    LevelState::level = nullptr;
    matchesGolden("stall_tube_push", *backBuffer(), GoldenCrop{150, 400, 640, 200}, 2);
}

// A customer's card as the stall shows it, its gauges drawn at twice their
// size: nothing of the customers' pictures above them in the sheet runs into
// them.
TEST_F(StallShopPicture, TheCustomerCardsGauges)
{
    start(800, 600);
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* card = set->widgetTrees.get(uires::tree::TREE_STALL_CUSTOMER_CARD);
    ASSERT_NE(card, nullptr);
    root.addChild(card);
    struct GiveBack {
        UIwidget& root;
        UIwidget* card;
        ~GiveBack() { root.removeChild(card); }
    } giveBack{root, card};
    card->x = 160;
    card->y = 140;
    root.update(16);
    frame(0xFF2A3440u);
    root.draw(g.get());
    g->endFrame();
    matchesGolden("stall_customer_card", *backBuffer(), GoldenCrop{160, 140, 480, 320}, 2);
}

// Five customers at the counter with their order cards as the stall draws
// them, the middle one pointed at: each card's name, fruit at 1.1 times their
// size, hearts and gauges, the customers standing on their cards.
TEST_F(StallShopPicture, TheOrderCards)
{
    start(800, 600);
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    LevelState::tileWidth = 72;
    LevelState::tileHeight = 36;
    registerStallPictures(*set);
    ASSERT_NE(findTilePicture(TileKind::kMelon), nullptr);
    // As the stall's widgets set them up: each customer's picture at 0.6.
    for (int k = 0; k < stall::kCustomerKinds; ++k)
        scaleFirstTwoChildren(set->widgetTrees.get(uires::tree::TREE_CUSTOMER_0 + k), 0.6f);
    FruitGame game;
    // Apple x 2, Orange + Apple, Banana x 2, Melon + Grapes, Pineapple x 2.
    const int recipes[5] = {0, 10, 8, 18, 7};
    std::vector<std::unique_ptr<Customer>> customers;
    for (int i = 0; i < 5; ++i) {
        auto c = std::make_unique<Customer>(&SmoothieRecipe::recipes[recipes[i]], 1 << i);
        c->x = 192 + 128 * static_cast<float>(i);
        c->y = 500;
        c->arrival = 1;
        c->heartsShown = 5 - i;
        c->moodShown = c->mood = 0.2f * static_cast<float>(5 - i) - 0.1f;
        customers.push_back(std::move(c));
    }
    customers[2]->hoverEase = 1;
    frame(0xFF2A3440u);
    for (int i = 4; i >= 0; --i)
        customers[static_cast<size_t>(i)]->draw(g.get(), game);
    g->endFrame();
    freeTilePictureRegistry();
    matchesGolden("stall_order_cards", *backBuffer(), GoldenCrop{0, 300, 800, 300}, 2);
}
